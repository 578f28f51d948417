#pragma once
// Every desktop port test gets a fresh private X desktop and the GTK thread
// the ports post to.

#include <gtest/gtest.h>

#include <memory>

#include "platform/linux/gtk_loop.h"
#include "x_session.h"

namespace kv::desktoptest {

class PortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = XSession::Start();
    ASSERT_NE(session_, nullptr);
    auto gtk = platform::x11::GtkLoopThread::Start();
    ASSERT_TRUE(gtk.has_value()) << gtk.error().message;
    gtk_ = std::move(*gtk);
  }
  void TearDown() override {
    gtk_.reset();
    session_.reset();
  }

  XSession& session() { return *session_; }

 private:
  std::unique_ptr<XSession> session_;
  std::unique_ptr<platform::x11::GtkLoopThread> gtk_;
};

}  // namespace kv::desktoptest
