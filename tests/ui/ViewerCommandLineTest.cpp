// The viewer's command line: pictures of a file (the main window maximised on
// every tab, a memory view beside it, the screen with both), and a usage
// message with exit status 2 for a missing argument.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include "PeBuilder.h"
#include "RunProgram.h"

namespace {

TEST(ViewerCommandLineTest, MissingArgumentsGiveTheUsageAndStatus2) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--screenshots"}, {"--screenshots", "/tmp"}, {"--write-icons"}}) {
    const ProgramRun run = RunProgram(QUILLET_VIEWER, args);
    EXPECT_EQ(run.status, 2) << args.size();
    EXPECT_NE(run.err.find("usage: quillet --"), std::string::npos) << run.err;
  }
}

TEST(ViewerCommandLineTest, ScreenshotsShowTheMaximisedWindowAndADumpBesideIt) {
  TempDir dir;
  const std::string file = dir.Write("a.dll", BuildPe(ThreeSectionSpec(PE_64)));
  const ProgramRun run = RunProgram(QUILLET_VIEWER, {"--screenshots", dir.File("shots"), file});
  ASSERT_EQ(run.status, 0) << run.err;
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  for (const char* name : {"main-0-peinfo", "main-1-section", "main-2-datadic", "main-3-import", "main-4-export",
                           "main-5-resource", "main-6-reloc", "main-7-directory", "main-8-about"}) {
    const QImage img(QString::fromStdString(dir.File("shots/") + name + ".png"));
    ASSERT_FALSE(img.isNull()) << name;
    // Maximised: the screen less the window's frame.
    EXPECT_GE(img.width() / img.devicePixelRatio(), screen.width() - 10) << name;
    EXPECT_GE(img.height() / img.devicePixelRatio(), screen.height() - 40) << name;
  }
  EXPECT_FALSE(QImage(QString::fromStdString(dir.File("shots/memory.png"))).isNull());
  EXPECT_FALSE(QImage(QString::fromStdString(dir.File("shots/screen.png"))).isNull());
}

}  // namespace
