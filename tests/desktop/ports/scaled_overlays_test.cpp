// The overlays on a HiDPI desktop: built once with GDK_SCALE=2 and once with
// Xft.dpi 192, both a scale of 2. The hud hands the port
// device pixels; GTK places windows in its own units, which GDK_SCALE makes
// twice as large.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "platform/linux/gtk_loop.h"
#include "platform/linux/overlays.h"
#include "x_session.h"

namespace kv::desktoptest {
namespace {

class ScaledOverlaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = XSession::Start();
    ASSERT_NE(session_, nullptr);
#ifdef KV_TEST_GDK_SCALE
    setenv("GDK_SCALE", KV_TEST_GDK_SCALE, 1);  // read when GTK opens the display
#endif
#ifdef KV_TEST_XFT_DPI
    ASSERT_TRUE(session_->Tool({"xrdb", "-merge"}, "Xft.dpi: " KV_TEST_XFT_DPI "\n"));
#endif
    auto gtk = platform::x11::GtkLoopThread::Start();
    ASSERT_TRUE(gtk.has_value()) << gtk.error().message;
    gtk_ = std::move(*gtk);
  }

  // The window's place and size as the X server has them.
  Rect Geometry(unsigned long window) {
    const std::string info = session_->Tool({"xwininfo", "-id", std::to_string(window)}).value_or("");
    auto field = [&](const char* name) {
      std::smatch m;
      return std::regex_search(info, m, std::regex(std::string(name) + R"(:\s+(-?\d+))")) ? std::stoi(m[1]) : -1;
    };
    return Rect::At({field("Absolute upper-left X"), field("Absolute upper-left Y")}, {field("Width"), field("Height")});
  }

  // "r,g,b" of one pixel of the window.
  std::string Pixel(unsigned long window, int x, int y) {
    const std::string pixelFormat = "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.r)],%[fx:int(255*p{" +
                             std::to_string(x) + "," + std::to_string(y) + "}.g)],%[fx:int(255*p{" + std::to_string(x) +
                             "," + std::to_string(y) + "}.b)]";
    return session_->Tool({"import", "-window", std::to_string(window), "-format", pixelFormat, "info:"}).value_or("");
  }

  std::unique_ptr<XSession> session_;
  std::unique_ptr<platform::x11::GtkLoopThread> gtk_;
};

TEST_F(ScaledOverlaysTest, OverlaysLandOnTheirDevicePixelsInTheSharedStyle) {
  platform::x11::X11Overlays overlays;
  EXPECT_EQ(overlays.MonitorDpi({0, 0, 1280, 800}), 192);
  const int at96 = overlays.MeasureToastText("queued text", 96).value_or(0);
  const int at192 = overlays.MeasureToastText("queued text", 192).value_or(0);
  EXPECT_GT(at96, 0);
  EXPECT_NEAR(at192, 2 * at96, 4) << "the toast's font follows the dpi";

  const Rect toast{300, 200, 700, 288};
  const Rect preview{100, 400, 500, 700};
  ASSERT_TRUE(overlays.ShowToast("✓  已入队 #1 · hello", toast));
  ASSERT_TRUE(overlays.ShowPreview("preview of a long entry", preview));
  const unsigned long toastId = overlays.ToastWindowId();
  const unsigned long previewId = overlays.PreviewWindowId();
  ASSERT_TRUE(XSession::WaitUntil([&] { return Geometry(toastId) == toast && Geometry(previewId) == preview; }))
      << "toast " << Geometry(toastId).left << "," << Geometry(toastId).top << " " << Geometry(toastId).Width() << "x"
      << Geometry(toastId).Height() << "; preview " << Geometry(previewId).left << "," << Geometry(previewId).top << " "
      << Geometry(previewId).Width() << "x" << Geometry(previewId).Height();

  // The toast's green; the preview's light background inside its frame,
  // which is one 96-dpi pixel: two device pixels here.
  ASSERT_TRUE(XSession::WaitUntil([&] { return Pixel(toastId, 3, 3) == "61,139,102"; })) << Pixel(toastId, 3, 3);
  EXPECT_EQ(Pixel(previewId, 0, 0), "210,210,206");
  EXPECT_EQ(Pixel(previewId, 1, 1), "210,210,206");
  EXPECT_EQ(Pixel(previewId, 4, 4), "252,252,250");
}

}  // namespace
}  // namespace kv::desktoptest
