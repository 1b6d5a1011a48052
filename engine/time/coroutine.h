// The coroutine header of the standard library in use: libc++ 13 still keeps it under
// <experimental/coroutine>.
#pragma once

#if __has_include(<coroutine>) && (!defined(_LIBCPP_VERSION) || _LIBCPP_VERSION >= 14000)
#include <coroutine>
namespace pieces::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace pieces::coro
#else
#include <experimental/coroutine>
namespace pieces::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace pieces::coro
#endif
