// Small checks shared by the kernel and method tests: relative closeness, the console
// output of a piece of code, and the fixed head of a message template.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

// value within tolerance * |reference| of reference, named what in the failure.
inline void expectRelative(double value, double reference, double tolerance, const char* what) {
  EXPECT_LE(std::fabs(value - reference), tolerance * std::fabs(reference))
      << what << ": " << value << " vs " << reference;
}

// What body prints on standard output, then on standard error.
inline std::string captured(const std::function<void()>& body) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  body();
  std::string out = testing::internal::GetCapturedStdout();
  out += testing::internal::GetCapturedStderr();
  return out;
}

// The fixed text of a numbered template up to its first placeholder.
inline std::string head(const char* text) {
  const std::string s = text;
  return s.substr(0, s.find('%'));
}
