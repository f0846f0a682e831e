/*
 * Checks, byte for byte, what the terminal view writes when a caller works its gauge and status
 * text. Each view test hands a function to Output, which runs it on a view over a temporary file,
 * destroys the view and returns the file's contents. The interactive and colour flags choose
 * between plain percent lines, a bar redrawn in place, and the escape codes around it. Order
 * matters in these scripts: a gauge change made just before a status text has to appear above that
 * text even without a Paint.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ui/cli/views/Colour.h"
#include "ui/cli/views/TerminalLoaderView.h"

namespace zelvor::cli {
namespace {

// The full-range row guards the product: 0xFFFFFFFF * 100 wraps in 32 bits to 0xFFFFFF9C, which
// divided by the maximum gives 0, not 100. At 0x7F77 of 0x7F78 the exact share is about 99.997, so
// 100 is kept for a gauge that is really full.
TEST(GaugePercentTest, TruncatesAndClamps) {
  struct Case {
    std::uint32_t position, maximum;
    unsigned percent;
  } cases[] = {
      {0, 0, 0},
      {5, 0, 0},  // no maximum: 0
      {0, 0x7F78, 0},
      {0x7F77, 0x7F78, 99},  // truncated, not rounded
      {0x7F78, 0x7F78, 100},
      {0x7F78, 255, 100},  // above the maximum: full
      {128, 255, 50},
      {0xFFFFFFFF, 0xFFFFFFFF, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GaugePercent(c.position, c.maximum), c.percent) << c.position << "/" << c.maximum;
  }
}

// What a view writes while `drive` works it, up to and including its end.
std::string Output(bool interactive, bool colour,
                   const std::function<void(TerminalLoaderView&)>& drive) {
  std::FILE* out = std::tmpfile();
  if (out == nullptr) return "no temporary file";
  {
    // The block ends the view before the file is read, so text written on destruction is included
    // and the view no longer uses the stream when it is closed.
    TerminalLoaderView view(out, interactive, colour);
    drive(view);
  }
  std::rewind(out);
  std::string text;
  // c is an int so that EOF stays distinct from the byte 0xFF.
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  return text;
}

// Coloured exactly when interactive, as on a terminal without NO_COLOR.
std::string Output(bool interactive, const std::function<void(TerminalLoaderView&)>& drive) {
  return Output(interactive, interactive, drive);
}

TEST(TerminalLoaderViewTest, PlainOutputHasStatusLinesAndEveryQuarterMark) {
  struct Case {
    const char* name;
    std::function<void(TerminalLoaderView&)> progress;
  } cases[] = {
      {"painted at every step",
       [](TerminalLoaderView& view) {
         view.SetGaugeMax(1000);
         for (std::uint32_t p = 1; p <= 1000; ++p) {
           view.SetGaugeProgress(p);
           view.Paint();
         }
       }},
      // The pump paints at most once a millisecond: quarters passed between
      // two paints still get their lines, and the last progress is painted
      // before the next text.
      {"painted seldom",
       [](TerminalLoaderView& view) {
         // The one paint at 80 has to give the 25%, 50% and 75% lines together; 100% gets no Paint
         // of its own and must come out with the next SetStatusText.
         view.SetGaugeMax(100);
         view.SetGaugeProgress(80);
         view.Paint();
         view.SetGaugeProgress(100);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Output(false,
                     [&](TerminalLoaderView& view) {
                       view.SetStatusText("Writing Program to Zelvor Board");
                       c.progress(view);
                       view.SetStatusText("Program Written Successfully");
                       view.Paint();
                     }),
              "Writing Program to Zelvor Board\n25%\n50%\n75%\n100%\n"
              "Program Written Successfully\n");
  }
}

// The engine empties the gauge before its first text: a terminal still
// begins with the text.
TEST(TerminalLoaderViewTest, NoBarBeforeTheFirstText) {
  for (const bool interactive : {true, false}) {
    SCOPED_TRACE(interactive);
    const std::string text = Output(interactive, [](TerminalLoaderView& view) {
      // Neither the empty gauge nor the colour change may leave a line, a carriage return or an
      // escape code behind, in either mode.
      view.SetGaugeMax(100);
      view.SetGaugeProgress(0);
      view.Paint();
      view.SetGaugeColor(clLime);
      view.Paint();
      view.SetStatusText("Scanning HEX File");
    });
    EXPECT_EQ(text, "Scanning HEX File\n");
  }
}

TEST(TerminalLoaderViewTest, BarIsRedrawnInPlaceAndEndedBeforeTheNextText) {
  const std::string text = Output(true, [](TerminalLoaderView& view) {
    view.SetStatusText("Writing Program to Zelvor Board");
    // With a maximum of 4, positions 1 and 2 are 25% and 50%, which fill 10 and 20 of the bar's 40
    // cells.
    view.SetGaugeMax(4);
    for (std::uint32_t p = 1; p <= 2; ++p) {
      view.SetGaugeProgress(p);
      view.Paint();
      view.Paint();  // unchanged: not drawn again
    }
    // No Paint follows the red, yet the half bar must be drawn once more in red before the text,
    // then closed with a newline.
    view.SetGaugeColor(clRed);
    view.OutcomeShowing(WriteCause::Cancelled);
    view.SetStatusText("Download Cancelled");
  });
  const std::string quarter = std::string(10, '#') + std::string(30, '.');
  const std::string half = std::string(20, '#') + std::string(20, '.');
  EXPECT_EQ(text,
            "Writing Program to Zelvor Board\n"
            "\r\x1b[32m[" +
                quarter +
                "]\x1b[0m  25%"
                "\r\x1b[32m[" +
                half +
                "]\x1b[0m  50%"
                "\r\x1b[31m[" +
                half +
                "]\x1b[0m  50%\n"
                "\x1b[1;31mDownload Cancelled\x1b[0m\n");
}

TEST(TerminalLoaderViewTest, FailureShowsOnTheBarOrOnItsOwnLine) {
  struct Case {
    bool interactive;
    bool moved;  // a bar was drawn under the failing phase's text
    const char* expected;
  } cases[] = {
      {false, true,
       "Writing Program to Zelvor Board\n25%\n37% (red: failed)\n"
       "Download failed at Code address $2F40\n  No answer\n"},
      {false, false, "Press Reset on the Zelvor Board\nDownload Cancelled\n"},
      {true, false, "Press Reset on the Zelvor Board\n\x1b[1;31mDownload Cancelled\x1b[0m\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Output(c.interactive,
                     [&](TerminalLoaderView& view) {
                       view.SetGaugeColor(clLime);
                       if (c.moved) {
                         view.SetStatusText("Writing Program to Zelvor Board");
                         // 37 of 100 has passed one quarter, so a plain view prints 25% at the
                         // paint; the red gauge then adds the exact 37% with the failure in words.
                         view.SetGaugeMax(100);
                         view.SetGaugeProgress(37);
                         view.Paint();
                         view.SetGaugeColor(clRed);
                         view.OutcomeShowing(WriteCause::FrameRefused);
                         view.SetStatusText("Download failed at Code address $2F40");
                         view.SetStatusReason("No answer");
                       } else {
                         // No bar stands under this text, so turning the gauge red adds no line;
                         // the failure shows just in the last text, bold red where colour is on.
                         view.SetStatusText("Press Reset on the Zelvor Board");
                         view.SetGaugeColor(clRed);
                         view.OutcomeShowing(WriteCause::Cancelled);
                         view.SetStatusText("Download Cancelled");
                       }
                     }),
              c.expected);
  }
}

TEST(ColourTest, NoColorSetAndNotEmptyTurnsColoursOff) {
  EXPECT_TRUE(ColourAllowed(nullptr));
  EXPECT_TRUE(ColourAllowed(""));
  EXPECT_FALSE(ColourAllowed("1"));
  EXPECT_FALSE(ColourAllowed("0"));
  // A false argument settles the answer whatever NO_COLOR holds in the environment the tests run
  // in.
  EXPECT_FALSE(ColoursWanted(false));
}

TEST(TerminalLoaderViewTest, FailureIsBoldRedInColourAndSaidInWordsWithout) {
  const std::string half = std::string(20, '#') + std::string(20, '.');
  struct Case {
    bool colour;
    std::string expected;
  } cases[] = {
      {true,
       "Writing Program to Zelvor Board\n"
       "\r\x1b[32m[" +
           half +
           "]\x1b[0m  50%"
           "\r\x1b[31m[" +
           half +
           "]\x1b[0m  50%\n"
           "\x1b[1;31mDownload Failed\x1b[0m\n  No answer\n"},
      {false,
       "Writing Program to Zelvor Board\n"
       "\r[" +
           half +
           "]  50%"
           "\r[" +
           half +
           "]  50% (failed)\n"
           "Download Failed\n  No answer\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    EXPECT_EQ(Output(true, c.colour,
                     [](TerminalLoaderView& view) {
                       view.SetStatusText("Writing Program to Zelvor Board");
                       view.SetGaugeMax(2);
                       view.SetGaugeProgress(1);
                       view.Paint();
                       // The position stays at 1 of 2, so the change of colour alone causes the
                       // second drawing. Without escape codes both bars look alike, and the added
                       // (failed) tells them apart.
                       view.SetGaugeColor(clRed);
                       view.OutcomeShowing(WriteCause::TransferFailed);
                       view.SetStatusText("Download Failed");
                       view.SetStatusReason("No answer");
                     }),
              c.expected);
  }
}

}  // namespace
}  // namespace zelvor::cli
