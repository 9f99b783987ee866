// The shared State built from a start-up load that failed: one `config` record, the error held,
// the empty configuration published, the tap on the default super modifiers.
#include "daemon/state/state.h"

#include <gtest/gtest.h>

#include "daemon/log/send.h"
#include "daemon/log/writer.h"
#include "daemon/config/load_or_create.h"
#include "tests/support/daemon.h"

namespace {

TEST(StateInit, AStartUpLoadErrorLeavesTheEmptyConfigurationAndTheError) {
  auto [tx, rx] = sys::bounded<log_::LogRecord>(log_::CHANNEL_CAPACITY);
  log_::install_sender(std::move(tx));
  qmtest::TempDir dir;
  dir.write("quillmar.yml", "super: ctrl+alt\nfeedback: off\nchords: {\n");
  auto start = main_::load_or_create_config(dir / "quillmar.yml");
  ASSERT_TRUE(start.error.has_value());
  state::init(dir / "quillmar.yml", start.config, start.error, std::make_unique<vault::MemoryKeyStore>());

  state::State& state = state::get();
  EXPECT_EQ(state.current()->order.size(), 0u);
  EXPECT_EQ(state.last_error.value, start.error);
  EXPECT_EQ(state.tap.value.super, (config::Mods{true, true, false, false}));
  EXPECT_TRUE(state.overlay_enabled.load());
  EXPECT_EQ(state.config_path, dir / "quillmar.yml");
  auto record = rx.try_recv();
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(log_::format_line(*record, 1.0), R"({"error":")" + *start.error + R"(","ev":"config","ts":1.0})");
  EXPECT_FALSE(rx.try_recv().has_value());
}

}  // namespace
