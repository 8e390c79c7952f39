#pragma once
// Small descriptor helpers shared by the process layer's files (not a public interface).
#include <sys/types.h>

#include <cstddef>

namespace tarvoni::platform::detail {

// write(2) that never raises SIGPIPE: SIGPIPE is blocked for this thread during the call and a
// SIGPIPE the call itself caused is taken off the pending set, so the process-wide disposition
// stays whatever the program chose (child processes keep a normal SIGPIPE). Retries EINTR.
// Returns what write(2) returns, with errno set on failure (EPIPE for a closed reader).
ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size);

// read(2), retrying EINTR.
ssize_t read_retrying(int fd, char* buffer, std::size_t size);

// close(2) of a descriptor we own; EINTR is not retried (Linux always releases the descriptor).
void close_quietly(int fd);

}  // namespace tarvoni::platform::detail
