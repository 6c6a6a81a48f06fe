#include "shell_rig.h"

namespace zavo {

CanvasVirtualHardware::Created CountingCanvases::create(const HelperIdentity&,
                                                        const HelperCanvasSize& size) {
  struct Counted final : CanvasHardwareDisplay {
    explicit Counted(CanvasHardwareState state, std::shared_ptr<int> releases)
        : state(std::move(state)), releases(std::move(releases)) {}
    CanvasHardwareState readState() override { return state; }
    CanvasHardwareState resize(const HelperCanvasSize&) override { return state; }
    void release() override { ++*releases; }
    CanvasHardwareState state;
    std::shared_ptr<int> releases;
  };
  const CanvasHardwareState state{.displayUUID = "CANVAS",
                                  .vncDisplayID = 8,
                                  .logicalWidth = size.width,
                                  .logicalHeight = size.height,
                                  .pixelWidth = size.width,
                                  .pixelHeight = size.height};
  return {std::make_unique<Counted>(state, releases), state};
}

FakeConnection::FakeConnection() {
  handle = {.id = nextConnectionKey(),
            .write = [sent = sent](HelperTransportEnvelope envelope) { sent->push_back(envelope); },
            .answered = [] {},
            .finishConnection = [finished = finished] { ++*finished; },
            .cancelConnection = [cancelled = cancelled] { ++*cancelled; }};
}

SignedHelperMessage FakeConnection::lastSigned() const {
  if (sent->empty() || !std::holds_alternative<SignedHelperMessage>(sent->back().value))
    throw std::logic_error("nothing signed was sent");
  return std::get<SignedHelperMessage>(sent->back().value);
}

ShellRig::ShellRig() {
  auto hardware = std::make_unique<CountingCanvases>();
  canvases = hardware.get();
  canvas = std::make_unique<MacCanvasController>(std::move(hardware));
  shell = HelperAppDelegate::make(
      {
          .queue = queue,
          .keychain = keychain,
          .defaults = defaults,
          .wallClock = [this] { return now; },
          .accessibility = quiet,
          .injector = injector,
          .screen = screen,
          .codec = screen,
          .screenRecording = screen,
          .interfaces = screen,
          .loginItem = quiet,
          .workspace = quiet,
          .displayController = displays,
          .canvasController = *canvas,
          .version = "1.2",
          .build = "45",
      },
      windows);
}

ShellRig::~ShellRig() {
  shell->applicationWillTerminate();
  shell.reset();
}

void ShellRig::loadIdentity() { ASSERT_TRUE(shell->trust.loadIdentity()); }

void ShellRig::deliver(FakeConnection& connection, HelperTransportEnvelope envelope) {
  shell->sessions.receive(envelope, connection.handle, "127.0.0.1", std::nullopt);
  queue.runPosted();
}

void ShellRig::pairingHello(Device& device, FakeConnection& connection) {
  deliver(connection, {PairingHello{randomUuid(), device.identity}});
  ASSERT_FALSE(connection.sent->empty());
  ASSERT_TRUE(std::holds_alternative<PairingChallenge>(connection.sent->back().value));
  device.session = std::get<PairingChallenge>(connection.sent->back().value);
}

void ShellRig::pair(Device& device, FakeConnection& connection) {
  shell->enablePairing();
  pairingHello(device, connection);
  shell->pairing.approve();
  deliver(connection, {device.sign(HelperMessageType::pairingConfirm)});
  ASSERT_EQ(connection.lastSigned().messageType, HelperMessageType::ack);
}

void ShellRig::letPass(Seconds time) {
  now = dateAfter(now, time);
  queue.advance(time);
}

}  // namespace zavo
