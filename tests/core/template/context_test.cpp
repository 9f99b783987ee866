/*
 * Checks where EnvContext finds a variable, first in the process environment and then in the map
 * given to it, and that expanding what it cannot supply ends in the matching error message.
 */
#include "core/template/context.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/template/expand.h"
#include "tests/core/template/segment_print.h"

namespace {

using namespace seg;

TEST(EnvContext, ProcessEnvironmentWinsOverTheEnvFile) {
  ::setenv("QM_TEST_BOTH", "process", 1);
  ::setenv("QM_TEST_BAD_UTF8", "\xff\xfe", 1);
  ::unsetenv("QM_TEST_FILE_ONLY");
  ::unsetenv("QM_TEST_NOWHERE");
  // The bytes ff fe set above can never be valid UTF-8, so that process value is passed over and
  // the map's value is used.
  template_::EnvContext context({{"QM_TEST_BOTH", "file"}, {"QM_TEST_BAD_UTF8", "file value"},
                                 {"QM_TEST_FILE_ONLY", "only in file"}});
  EXPECT_EQ(context.env("QM_TEST_BOTH"), "process");
  EXPECT_EQ(context.env("QM_TEST_BAD_UTF8"), "file value");
  EXPECT_EQ(context.env("QM_TEST_FILE_ONLY"), "only in file");
  EXPECT_EQ(context.env("QM_TEST_NOWHERE"), std::nullopt);
  // The environment stores NAME=value entries; a name holding an equals sign must not match such
  // an entry as a whole.
  EXPECT_EQ(context.env("QM_TEST_BOTH=process"), std::nullopt);

  // The plain environment context has no clipboard, capture or prompt.
  const std::pair<template_::Segment, std::string> failures[] = {
      {Clip(), "clipboard has no text"},
      {Sel(), "nothing selected or typed"},
      {Last(), "nothing selected or typed"},
      {In("Name"), "input cancelled"},
      {E("QM_TEST_NOWHERE"), "environment variable QM_TEST_NOWHERE is not set"},
  };
  for (const auto& [segment, message] : failures) {
    // No secret provider is needed, as none of these segments asks for a secret.
    auto got = template_::expand_segment(nullptr, segment, context);
    ASSERT_FALSE(got.ok()) << message;
    EXPECT_EQ(got.error().message(), message);
  }
  ::unsetenv("QM_TEST_BOTH");
  ::unsetenv("QM_TEST_BAD_UTF8");
}

}  // namespace
