// Shorthands for pipe values in the pipe tests.
#pragma once

#include <string>
#include <vector>

#include "core/pipe/value.h"

namespace pipe_test {

using pipe_::Rows;
using pipe_::Value;

// Each helper moves its argument into one alternative of Value, so a test states the expected
// variant along with the content.
inline Value text(std::string t) { return Value{Value::Text{std::move(t)}}; }
inline Value lines(std::vector<std::string> items) { return Value{Value::Lines{std::move(items)}}; }
inline Value rows(Rows r) { return Value{Value::Rows{std::move(r)}}; }
inline Value markdown(std::string t) { return Value{Value::Markdown{std::move(t)}}; }
// Takes the same data as rows() but builds the Table alternative.
inline Value table(Rows r) { return Value{Value::Table{std::move(r)}}; }

}  // namespace pipe_test
