/*
 * Pins the error text, a message followed by "(os error N)", for an errno value, a std::error_code
 * and the current errno.
 */
#include "core/os_error.hpp"

#include <cerrno>
#include <system_error>

#include <gtest/gtest.h>

namespace tarvoni {
namespace {

TEST(OsError, TextCarriesMessageAndCode) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(std::make_error_code(std::errc::permission_denied)), "Permission denied (os error 13)");
  // Set directly before the call, since a library call in between could overwrite errno.
  errno = ENOSPC;
  EXPECT_EQ(last_os_error_text(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace tarvoni
