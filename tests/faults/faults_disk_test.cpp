// A receive folder on a file system that fills up: the upload that does not fit is refused as a
// storage failure and leaves nothing, the files saved before stay whole, and a file that fits is
// taken afterwards.
#include <sys/mount.h>

#include <cstring>

#include "crypto/random.h"
#include "faults/fault_rig.h"

namespace zavo {
namespace {

namespace fs = std::filesystem;

// A small file system of its own, in the private desktop's mount namespace, which the helper
// shares.
class SmallDisk {
 public:
  SmallDisk(fs::path where, std::size_t kibibytes) : where_(std::move(where)) {
    fs::create_directories(where_);
    const std::string options = "size=" + std::to_string(kibibytes) + "k,mode=700";
    mounted_ = mount("full", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

using FullDisk = HelperFaults;

TEST_F(FullDisk, RefusesWhatDoesNotFitAndKeepsWhatWasSaved) {
  const fs::path folder = scratch / "small";
  const SmallDisk disk(folder, 1'024);
  ASSERT_TRUE(disk.mounted()) << std::strerror(errno);
  restartReceivingInto(folder);

  Device device;
  RawPeer phone = pairedPhone(device);
  ASSERT_FALSE(HasFatalFailure());
  const Bytes first = randomBytes(600'000);
  const auto saved = upload(phone, device, "first.bin", first);
  ASSERT_FALSE(saved.failure) << rawValue(*saved.failure);

  // Told the truth about the size, so that only the writing can fail.
  const auto refused = upload(phone, device, "second.bin", randomBytes(600'000));
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(*refused.failure, FileTransferFailure::storageFailure);
  EXPECT_EQ(everythingIn(folder), (std::set<std::string>{".Tessavar-Incoming-v1", "first.bin"}));
  EXPECT_EQ(contentsOf(folder / "first.bin"), first);

  const Bytes small = randomBytes(100'000);
  const auto after = upload(phone, device, "small.bin", small);
  EXPECT_FALSE(after.failure) << rawValue(after.failure.value_or(FileTransferFailure::noTransfer));
  EXPECT_EQ(contentsOf(folder / "small.bin"), small);

  // The session goes on, and the helper lets go of the folder when it stops.
  RawPeer other = connectedPhone();
  EXPECT_TRUE(resume(other, device));
  stopHelper();
}

}  // namespace
}  // namespace zavo
