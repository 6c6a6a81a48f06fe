// Asio as this project uses it. Slow to compile: include it only where sockets are handled.
#pragma once

// Before Asio, whose awaitable.hpp forgets it.
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <exception>
#include <memory>

#include "base/clock.h"
#include "base/file_descriptor.h"

namespace zavo {

namespace asio = boost::asio;

using Task = asio::awaitable<void>;
using TLSStream = asio::ssl::stream<asio::ip::tcp::socket>;
using boost::system::error_code;

// Makes an awaited operation return its error rather than throw it.
inline constexpr auto withError = asio::as_tuple(asio::use_awaitable);

// Starts a member coroutine and keeps its object alive until it ends.
template <class Owner>
void spawn(const asio::any_io_executor& executor, std::shared_ptr<Owner> owner,
           Task (Owner::*body)()) {
  asio::co_spawn(executor, (*owner.*body)(), [owner](std::exception_ptr escaped) {
    if (escaped) std::rethrow_exception(escaped);
  });
}

// Asio's own sockets are not close-on-exec, so ours are made elsewhere and handed over.
inline void adopt(TLSStream& stream, FileDescriptor socket, int family) {
  using asio::ip::tcp;
  stream.next_layer().assign(family == AF_INET6 ? tcp::v6() : tcp::v4(), socket.get());
  socket.release();
}

// Closes below TLS: an orderly shutdown would wait for a peer that may have stalled.
inline void cutOff(TLSStream& stream) {
  error_code ignored;
  stream.next_layer().close(ignored);
}

}  // namespace zavo
