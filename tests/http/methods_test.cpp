/*
 * Checks Method_IsServed against a table of method names: only "GET" and "HEAD" spelled exactly so
 * pass, while lower- or mixed-case spellings, other methods and the lookalike "GETX" fail.
 */
#include "http/methods.h"

#include <gtest/gtest.h>

namespace {

TEST(MethodIsServed, OnlyGetAndHeadAsWritten) {
  const struct {
    const char* method;
    bool served;
  } cases[] = {
      {"GET", true},      {"HEAD", true},      {"get", false},     {"Head", false},  {"POST", false},
      {"PUT", false},     {"DELETE", false},   {"OPTIONS", false}, {"TRACE", false}, {"PATCH", false},
      {"CONNECT", false}, {"PROPFIND", false}, {"GETX", false},    {"", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.method);
    EXPECT_EQ(http::Method_IsServed(row.method), row.served);
  }
}

}  // namespace
