#include "service/transport/connection_handle.h"

namespace zavo {

HelperControlConnectionHandle HelperControlConnectionHandle::tcp(
    const HelperTCPConnection::Pointer& connection) {
  return {
      .id = connection->key(),
      .write = [connection](HelperTransportEnvelope sent) { connection->send(std::move(sent)); },
      .answered = [connection] { connection->answered(); },
      .finishConnection = [connection] { connection->finish(); },
      .cancelConnection = [connection] { connection->cancel(); },
  };
}

HelperControlConnectionHandle HelperControlConnectionHandle::tls(
    const HelperControlTLSConnection::Pointer& connection) {
  return {
      .id = connection->key(),
      .write = [connection](HelperTransportEnvelope sent) { connection->send(sent); },
      .answered = [connection] { connection->answered(); },
      .finishConnection = [connection] { connection->finish(); },
      .cancelConnection = [connection] { connection->close(); },
  };
}

}  // namespace zavo
