#include "base/runtime.h"

#include <algorithm>
#include <thread>

namespace vantrel {

asio::thread_pool& runtime()
{
    static asio::thread_pool pool(std::max(4u, std::thread::hardware_concurrency()));
    return pool;
}

asio::thread_pool& blocking_pool()
{
    static asio::thread_pool pool(4);
    return pool;
}

}
