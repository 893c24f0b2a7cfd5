#pragma once

// The runtime: worker threads that run asynchronous commands and long-lived tasks, and a
// small pool for blocking file work. Both start on first use and live for the process.

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

namespace vantrel {

asio::thread_pool& runtime();
// The runtime's thread count.
unsigned runtime_threads();
asio::thread_pool& blocking_pool();

}
