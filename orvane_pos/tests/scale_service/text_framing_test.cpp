// How timed byte streams become frames: line ends always end frames, pauses only on a link that
// does not end its frames (or after a line end that leads a burst, once the frame has been held
// up for half a second), the text before the first boundary of a link is never read, text is
// never joined across a long pause, and a burst that outgrew the buffer still reads its last
// frame. Control bytes are no part of a frame nor of its timing. Every time is the time the bytes
// came off the line; when the window's thread gets them plays no part, and neither does how the
// reads split them.
#include "services/scale_service/text_framing.h"
#include "services/scale_service/weight_frames.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using std::chrono::milliseconds;
using TimePoint = TextFramer::TimePoint;

// A chunk of text arriving this many milliseconds after the link opened. handedMs: when the
// window's thread got round to it (a busy thread takes it late); the framing runs with the
// line's reader and must not care.
struct Chunk {
  int atMs;
  QString text;
  int handedMs = -1;
};

struct ReadFrame {
  int atMs;
  QString text;
};

// Plays the chunks against a framer as the line's reader does: the line is seen quiet at each
// deadline that falls before the next chunk arrives, and after the last chunk it stays quiet.
// Hand-over times are checked to be no earlier than arrival and otherwise ignored, as the
// reader ignores them.
std::vector<ReadFrame> play(const std::vector<Chunk>& chunks, milliseconds gap = milliseconds(100)) {
  const TimePoint opened{milliseconds(1'000'000)};
  auto ms = [&](TimePoint t) {
    return static_cast<int>(std::chrono::duration_cast<milliseconds>(t - opened).count());
  };
  TextFramer framer;
  framer.open(opened, gap);
  std::vector<ReadFrame> read;
  auto take = [&](const QStringList& frames, TimePoint at) {
    for (const QString& f : frames) read.push_back({ms(at), f});
  };
  for (const Chunk& c : chunks) {
    EXPECT_TRUE(c.handedMs < 0 || c.handedMs >= c.atMs);
    const TimePoint at = opened + milliseconds(c.atMs);
    while (const auto due = framer.deadline()) {
      if (*due > at) break;
      take(framer.quiet(*due), *due);
    }
    take(framer.feed(c.text, at), at);
  }
  while (const auto due = framer.deadline()) take(framer.quiet(*due), *due);
  return read;
}

std::vector<QString> texts(const std::vector<ReadFrame>& frames) {
  std::vector<QString> out;
  for (const ReadFrame& f : frames) out.push_back(f.text);
  return out;
}

// The frames with the times they were read at, to compare two plays whole.
std::vector<std::pair<int, QString>> timed(const std::vector<ReadFrame>& frames) {
  std::vector<std::pair<int, QString>> out;
  for (const ReadFrame& f : frames) out.emplace_back(f.atMs, f.text);
  return out;
}

// The text one character at a time, a millisecond apart from `from` on (a 9600-baud line
// carries a character every 1.04 ms).
std::vector<Chunk> paced(const QString& text, int from) {
  std::vector<Chunk> chunks;
  for (qsizetype i = 0; i < text.size(); ++i) {
    chunks.push_back({from + static_cast<int>(i), text.mid(i, 1)});
  }
  return chunks;
}

// The same frame every period from `from` on, `count` times.
std::vector<Chunk> repeated(const QString& frame, int from, int period, int count) {
  std::vector<Chunk> chunks;
  for (int i = 0; i < count; ++i) chunks.push_back({from + i * period, frame});
  return chunks;
}

std::vector<Chunk> operator+(std::vector<Chunk> a, const std::vector<Chunk>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TextFraming, TimedStreams) {
  const QString ended = QStringLiteral("ST,GS,+0001.000kg\r\n");
  const QString unended = QStringLiteral("ST,GS,+1.235kg");
  const QString nul(QChar(0));
  struct Case {
    std::string name;
    std::vector<Chunk> chunks;
    std::vector<QString> frames;
    std::vector<int> readAt = {};  // when each frame is read, where that matters
  };
  std::vector<Case> cases = {
      // Streams that read.
      {"line-ended frames after a quiet opening", repeated(ended, 300, 100, 3),
       {"ST,GS,+0001.000kg", "ST,GS,+0001.000kg", "ST,GS,+0001.000kg"}},
      {"a frame in two pieces held 300 ms apart",
       {{400, "ST,GS,+ 1.2"}, {700, "35kg\r\n"}},
       {"ST,GS,+ 1.235kg"}},
      {"CR LF, STX and ETX frames",
       {{300, "\n01.235KG\r\n00\r\x03"}, {400, "\x02+001.235kg\x03"}, {500, "junk\x02W: 0,500 kg\r"}},
       {"01.235KG", "00", "+001.235kg", "W: 0,500 kg"}},
      {"a scale that ends its frames with pauses reads from its second frame on",
       repeated(unended, 10, 200, 3), {unended, unended}},

      // A cut frame on a link that ends its frames is never read, however long the quiet.
      {"cut after the number's first digits",
       repeated(ended, 300, 100, 2) + std::vector<Chunk>{{500, "ST,GS,+0001.2"}},
       {"ST,GS,+0001.000kg", "ST,GS,+0001.000kg"}},
      // A new link whose first answer is held 150 ms half-way: never 1.2, never 35. Answered at
      // once (a network scale asked on connect), its start is not known; answered after a
      // quiet (a serial scale asked by the poll), it reads whole.
      {"an answer held half-way, at once", {{2, "ST,GS,+0001.2"}, {152, "35kg\r\n"}}, {}},
      {"an answer held half-way, after a quiet",
       {{1500, "ST,GS,+0001.2"}, {1650, "35kg\r\n"}},
       {"ST,GS,+0001.235kg"}},
      // A network scale is asked a frame gap after the connect: its answer is a whole frame,
      // read as it ends.
      {"the answer to the request a frame gap after the connect",
       {{105, "ST,GS,+0001.235kg\r\n"}}, {"ST,GS,+0001.235kg"}, {105}},
      // Opening into a running stream: the text before the first frame end is not read.
      {"opened into a running stream",
       {{3, "35kg\r\n"}, {100, "ST,GS,+0001.235kg\r\n"}},
       {"ST,GS,+0001.235kg"}},
      {"opened into an unended stream",
       std::vector<Chunk>{{3, "235kg"}} + repeated(unended, 200, 200, 2),
       {unended, unended}},
      // One frame per weighing, 4 s apart, with a byte after its line end: every weighing reads,
      // and the stray byte is no part of the next frame.
      {"a byte after each frame end",
       {{4000, "ST,GS,+0001.235kg\r\nK"}, {8000, "ST,GS,+0001.500kg\r\nK"},
        {12000, "ST,GS,+0002.000kg\r\nK"}},
       {"ST,GS,+0001.235kg", "ST,GS,+0001.500kg", "ST,GS,+0002.000kg"}},
      {"a byte after each frame end, then a cut",
       {{300, "ST,GS,+0001.235kg\r\nK"}, {600, "ST,GS,+0001.500kg\r\nK"},
        {900, "ST,GS,+0001.500kg\r\nK"}, {1200, "ST,GS,+0001.2"}},
       {"ST,GS,+0001.235kg", "KST,GS,+0001.500kg", "KST,GS,+0001.500kg"}},
      {"a NUL after each frame end, weighings 4 s apart",
       {{4000, "ST,GS,+0001.235kg\r\n" + nul}, {8000, "ST,GS,+0003.210kg\r\n" + nul},
        {12000, nul + "ST,GS,+0000.750kg\r\n" + nul}},
       {"ST,GS,+0001.235kg", "ST,GS,+0003.210kg", "ST,GS,+0000.750kg"}},

      // A busy window's thread takes the chunks late; the line decides.
      {"unended frames two a second, one in pieces 30 ms apart taken 150 ms late",
       repeated(unended, 10, 500, 3) +
           std::vector<Chunk>{{1510, "ST,GS,+2.3", 1660}, {1540, "40kg", 1660}} +
           repeated(QStringLiteral("ST,GS,+2.340kg"), 2010, 500, 2),
       {unended, unended, "ST,GS,+2.340kg", "ST,GS,+2.340kg", "ST,GS,+2.340kg"}},
      {"unended frames two a second, one in pieces 30 ms apart taken 400 ms late",
       repeated(unended, 10, 500, 3) +
           std::vector<Chunk>{{1510, "ST,GS,+1.2", 1910}, {1540, "35kg", 1910}} +
           std::vector<Chunk>{{2010, unended, 2010}},
       {unended, unended, unended, unended}},

      // A scale that puts its line end before each frame: every weighing reads at the half
      // second after it (a pause that long ends a frame held up), never once the next weighing
      // has begun.
      {"line end first, weighings 8 s apart",
       {{1000, "\r\nST,GS,+0001.235kg"}, {9000, "\r\nST,GS,+0000.500kg"},
        {17000, "\r\nST,GS,+0002.000kg"}},
       {"ST,GS,+0001.235kg", "ST,GS,+0000.500kg", "ST,GS,+0002.000kg"},
       {1500, 9500, 17500}},
      {"line end first, the first weighing at the opening",
       {{2, "\r\nST,GS,+0001.235kg"}, {8002, "\r\nST,GS,+0000.500kg"},
        {16002, "\r\nST,GS,+0002.000kg"}},
       {"ST,GS,+0000.500kg", "ST,GS,+0002.000kg"},
       {8502, 16502}},
      // Such a frame held up inside for less than half a second reads whole, as a line-ended
      // frame held up the same way does.
      {"line end first, held 150 ms inside the frame",
       {{1000, "\r\nST,GS,+0001.2"}, {1150, "35kg"}, {9000, "\r\nST,GS,+0000.500kg"}},
       {"ST,GS,+0001.235kg", "ST,GS,+0000.500kg"},
       {1650, 9500}},
      {"line end first, held 300 ms inside the frame, at the line's pace",
       paced("\r\nST,GS,+0001.2", 1000) + paced("35kg", 1314) +
           paced("\r\nST,GS,+0002.000kg", 9000),
       {"ST,GS,+0001.235kg", "ST,GS,+0002.000kg"},
       {1817, 9518}},
      {"line end first, held 300 ms before the number",
       {{1000, "\r\nST,GS,+"}, {1300, "0001.235kg"}},
       {"ST,GS,+0001.235kg"},
       {1800}},
      // Weighings of a scale that leads with its line end, five a second: each reads when the
      // next one's line end comes.
      {"line end first, five a second",
       repeated(QStringLiteral("\r\nST,GS,+0001.235kg"), 1000, 200, 3),
       {"ST,GS,+0001.235kg", "ST,GS,+0001.235kg", "ST,GS,+0001.235kg"},
       {1200, 1400, 1900}},
      // A printout whose lines start with their line end ends on its last line.
      {"a printout with leading line ends",
       {{1000, "\r\nGROSS  1.500 kg\r\nTARE   0.200 kg\r\nNET    1.300 kg"}},
       {"GROSS  1.500 kg", "TARE   0.200 kg", "NET    1.300 kg"}},
      {"a printout with leading line ends, at the line's pace",
       {{1000, "\r\nGROSS  1.500 kg\r"}, {1020, "\nTARE   0.200 kg\r\nNE"},
        {1040, "T    1.300 kg"}},
       {"GROSS  1.500 kg", "TARE   0.200 kg", "NET    1.300 kg"}},
  };
  // A cable pulled in the middle of a frame and put back later in the middle of another: text
  // on either side of a pause of half a second or more is never one frame.
  for (const int heldMs : {500, 2000, 5000}) {
    cases.push_back({"a cable put back after " + std::to_string(heldMs) + " ms",
                     {{300, ended}, {600, "ST,GS,+0001.2"},
                      {600 + heldMs, "45kg\r\nST,GS,+0001.245kg\r\n"}},
                     {"ST,GS,+0001.000kg", "ST,GS,+0001.245kg"}});
  }
  // One frame per weighing (CR LF), on a link that the watchdog closed while the scale was
  // silent and opened again: the line has been quiet since the opening, so the weighing, whenever
  // it comes, reads at its line end (its CR).
  for (const int afterMs : {105, 15000}) {
    const QString weighing = QStringLiteral("ST,GS,+0001.235kg\r\n");
    cases.push_back({"a weighing " + std::to_string(afterMs) + " ms after the link opened",
                     paced(weighing, afterMs),
                     {"ST,GS,+0001.235kg"},
                     {afterMs + static_cast<int>(weighing.indexOf(QLatin1Char('\r')))}});
  }
  // Opening into a CR LF stream at two frames a second at every byte of a frame, the window's
  // thread busy for 120 to 200 ms after the opening: never a tail.
  const QString frame = QStringLiteral("ST,GS,+0001.235kg\r\n");
  for (int from = 0; from < frame.size(); ++from) {
    const int late = 120 + (from * 80) / frame.size();
    cases.push_back({"opened into a CR LF stream at byte " + std::to_string(from),
                     std::vector<Chunk>{{2, frame.mid(from), late}} + repeated(frame, 502, 500, 2),
                     {"ST,GS,+0001.235kg", "ST,GS,+0001.235kg"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ReadFrame> read = play(c.chunks);
    EXPECT_EQ(texts(read), c.frames);
    if (!c.readAt.empty()) {
      std::vector<int> at;
      for (const ReadFrame& f : read) at.push_back(f.atMs);
      EXPECT_EQ(at, c.readAt);
    }
  }
}

// A control byte that comes alone just before a frame (NUL, DEL, XON or SOH 5 ms ahead of
// `CR LF ST,GS,...`, weighings 2 s apart at the pace of a 9600-baud line) is no part of the frame
// nor of its timing: every weighing reads, at the time it reads without the byte.
TEST(TextFraming, AControlByteAloneBeforeAFrameChangesNothing) {
  const QString weights[] = {"1.235", "0.500", "2.000", "0.750"};
  for (const char16_t byte : {u'\0', u'\x7F', u'\x11', u'\x01'}) {
    SCOPED_TRACE(static_cast<int>(byte));
    std::vector<Chunk> with;
    std::vector<Chunk> without;
    std::vector<QString> expected;
    for (int i = 0; i < 4; ++i) {
      const int at = 1000 + 2000 * i;
      const QString frame = QStringLiteral("ST,GS,+000") + weights[i] + QStringLiteral("kg");
      with.push_back({at, QString(QChar(byte))});
      with = with + paced(QStringLiteral("\r\n") + frame, at + 5);
      without = without + paced(QStringLiteral("\r\n") + frame, at + 5);
      expected.push_back(frame);
    }
    const std::vector<ReadFrame> read = play(with);
    EXPECT_EQ(texts(read), expected);
    EXPECT_EQ(timed(read), timed(play(without)));
  }
}

// The opening of a link is a boundary only when a read found the line empty for the gap after
// it. A reader that gets to its first read late (a loaded machine), with the middle of a streamed
// frame waiting in the line, finds bytes stamped long after the opening: they are still the text
// before the first boundary, never a frame.
TEST(TextFraming, TheOpeningIsQuietOnlyWhenAReadFoundItSo) {
  const TimePoint opened{milliseconds(1'000'000)};
  const milliseconds gap(100);
  const QString waiting = QStringLiteral("76kg\r\nST,GS,+0001.235kg\r\n");
  struct Case {
    std::string name;
    std::optional<int> foundEmptyUntilMs;  // a read that found nothing, until then
    int firstBytesMs;
    std::vector<QString> frames;
  };
  const Case cases[] = {
      {"the first read 300 ms late", std::nullopt, 300, {"ST,GS,+0001.235kg"}},
      {"the first read 3 s late", std::nullopt, 3000, {"ST,GS,+0001.235kg"}},
      {"a read found the line empty for less than the gap", 60, 300, {"ST,GS,+0001.235kg"}},
      {"a read found the line empty for the gap", 100, 300, {"76kg", "ST,GS,+0001.235kg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextFramer framer;
    framer.open(opened, gap);
    // The reader is told to look at the line when the opening's quiet would be known.
    EXPECT_EQ(framer.deadline(), opened + gap);
    QStringList frames;
    if (c.foundEmptyUntilMs) frames += framer.quiet(opened + milliseconds(*c.foundEmptyUntilMs));
    frames += framer.feed(waiting, opened + milliseconds(c.firstBytesMs));
    EXPECT_EQ(std::vector<QString>(frames.begin(), frames.end()), c.frames);
  }
}

// Chunks that share a moment, as one read would hand them over.
std::vector<Chunk> byMoment(const std::vector<Chunk>& chunks) {
  std::vector<Chunk> merged;
  for (const Chunk& c : chunks) {
    if (!merged.empty() && merged.back().atMs == c.atMs) {
      merged.back().text += c.text;
    } else {
      merged.push_back(c);
    }
  }
  return merged;
}

std::string describe(const std::vector<Chunk>& chunks) {
  std::string out;
  for (const Chunk& c : chunks) {
    // One piece at a time: g++ 12 takes "<" + to_string(...) for an overlapping copy.
    out += std::to_string(c.atMs);
    out += ":\"";
    for (const QChar ch : c.text) {
      if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) {
        out += '<';
        out += std::to_string(ch.unicode());
        out += '>';
      } else {
        out += static_cast<char>(ch.unicode());
      }
    }
    out += "\" ";
  }
  return out;
}

// Any split of the same bytes at the same times gives the same frames at the same times: a read
// may hand over what came at one moment in one piece or in several, with control bytes anywhere
// among them. Random streams of frame shapes, pieces, line ends and control bytes, with pauses
// on both sides of the gap and of the longest hold.
TEST(TextFraming, AnySplitOfTheSameBytesGivesTheSameFrames) {
  const QString pieces[] = {
      QStringLiteral("ST,GS,+0001.235kg\r\n"), QStringLiteral("\r\nST,GS,+0000.500kg"),
      QStringLiteral("ST,GS,+1.235kg"), QStringLiteral("\x02+001.235kg\x03"),
      QStringLiteral("ST,GS,+0001.2"), QStringLiteral("35kg"), QStringLiteral("\r"),
      QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("K"), QStringLiteral("\t"),
      QString(QChar(0)), QStringLiteral("\x7F"), QStringLiteral("\x11"), QStringLiteral("\x13"),
      QStringLiteral("\x01"),
  };
  const int pauses[] = {0, 0, 1, 5, 40, 99, 100, 150, 300, 499, 500, 900, 2500};
  const int openings[] = {0, 3, 60, 100, 150, 1000};
  std::mt19937 random(63);
  auto pick = [&](const auto& list) { return list[random() % std::size(list)]; };
  for (int stream = 0; stream < 400; ++stream) {
    std::vector<Chunk> chunks;
    int at = pick(openings);
    for (int i = 0; i < 14; ++i) {
      QString text;
      for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) text += pick(pieces);
      chunks.push_back({at, text});
      at += pick(pauses);
    }
    const std::vector<Chunk> moments = byMoment(chunks);
    SCOPED_TRACE(describe(moments));
    const auto whole = timed(play(moments));

    std::vector<Chunk> single;
    for (const Chunk& c : moments) {
      for (const QChar ch : c.text) single.push_back({c.atMs, QString(ch)});
    }
    EXPECT_EQ(timed(play(single)), whole);
    for (int split = 0; split < 3; ++split) {
      std::vector<Chunk> cut;
      for (const Chunk& c : moments) {
        qsizetype from = 0;
        while (from < c.text.size()) {
          const qsizetype n = 1 + static_cast<qsizetype>(random() % 6);
          cut.push_back({c.atMs, c.text.mid(from, n)});
          from += n;
        }
      }
      EXPECT_EQ(timed(play(cut)), whole);
    }
  }
}

// A stray line end among frames that are never ended: the pan emptied on the frame after it
// reads well within half a second, and after a line-ended frame the next unended ones read
// again.
TEST(TextFraming, AStrayLineEndAmongUnendedFrames) {
  for (const bool crAlone : {true, false}) {
    SCOPED_TRACE(crAlone ? "CR alone" : "CR before the emptying frame");
    const QString full = QStringLiteral("ST,GS,+1.235kg");
    const QString empty = QStringLiteral("ST,GS,+0.000kg");
    std::vector<Chunk> chunks = repeated(full, 10, 200, 5);
    const int emptiedAt = 1010;
    if (crAlone) {
      chunks.push_back({950, "\r"});
      chunks = chunks + repeated(empty, emptiedAt, 200, 5);
    } else {
      chunks.push_back({emptiedAt, "\r" + empty});
      chunks = chunks + repeated(empty, emptiedAt + 200, 200, 4);
    }
    const std::vector<ReadFrame> read = play(chunks);
    std::optional<int> emptyAt;
    for (const ReadFrame& f : read) {
      if (f.text == empty && !emptyAt) emptyAt = f.atMs;
      EXPECT_TRUE(f.text == full || f.text == empty) << f.text.toStdString();
    }
    ASSERT_TRUE(emptyAt.has_value());
    EXPECT_LE(*emptyAt - emptiedAt, 350);
  }
}

// The first frame with a line end after a run of unended frames is read at its line end.
TEST(TextFraming, ALineEndedFrameAfterUnendedOnesReadsAtOnce) {
  const QString unended = QStringLiteral("ST,GS,+1.235kg");
  const std::vector<ReadFrame> read =
      play(repeated(unended, 10, 200, 4) + std::vector<Chunk>{{810, "ST,GS,+1.500kg\r\n"}});
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(read.back().text, QStringLiteral("ST,GS,+1.500kg"));
  EXPECT_EQ(read.back().atMs, 810);
}

// A burst without a line end that outgrows the buffer (frames with pauses shorter than the
// gap): at the quiet its kept text reads as the last whole frame, wherever the buffer cut it,
// for frame lengths that put the cut at every place of a frame.
TEST(TextFraming, AnUnendedBurstOverTheBufferReadsItsLastFrame) {
  auto withStatus = [](int length, const QString& number) {
    const QString head = length >= 14 ? QStringLiteral("ST,GS,+") : QStringLiteral("ST,+");
    return head + QString(length - head.size() - number.size() - 2, QLatin1Char(' ')) + number +
           QStringLiteral("kg");
  };
  auto blankPadded = [](int length, const QString& number) {
    return QString(length - number.size() - 3, QLatin1Char(' ')) + number + QStringLiteral(" kg");
  };
  for (const auto& shape : {+withStatus, +blankPadded}) {
    for (const int length : {11, 18, 21, 22, 23}) {
      for (int shift = 0; shift < length; ++shift) {
        SCOPED_TRACE(testing::Message() << shape(length, "1.000").toStdString() << " shift "
                                        << shift);
        // Frames 40 ms apart, well under the gap: one burst.
        std::vector<Chunk> chunks;
        const int count = TextFramer::kTextLimit / length + 2 + shift;
        for (int i = 0; i < count; ++i) {
          const QString number = i + 1 == count ? QStringLiteral("2.345")
                                                : QString::number(1 + (i % 9) / 1000.0, 'f', 3);
          chunks.push_back({5 + 40 * i, shape(length, number)});
        }
        // The first character of a frame lands at every place of the kept text.
        chunks.front().text = chunks.front().text.right(length - shift);
        const std::vector<ReadFrame> read = play(chunks);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_LE(read[0].text.size(), TextFramer::kTextLimit);
        const auto parsed = weight_frames::parseWeight(read[0].text);
        ASSERT_TRUE(parsed.has_value()) << read[0].text.left(40).toStdString();
        EXPECT_DOUBLE_EQ(parsed->weight, 2.345);
      }
    }
  }
}

// A flood without pauses or line ends keeps at most twice the buffer whatever it sends, and
// reads as soon as it pauses.
TEST(TextFraming, AFloodKeepsItsTextBounded) {
  TextFramer framer;
  const TimePoint opened{milliseconds(1'000'000)};
  framer.open(opened, milliseconds(100));
  const QString frame = QStringLiteral("ST,GS,+  1.235kg");
  QString chunk;
  for (int i = 0; i < 4096; ++i) chunk += frame;
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(framer.feed(chunk, opened + milliseconds(i)).isEmpty());
  }
  const QStringList frames = framer.quiet(opened + milliseconds(200));
  ASSERT_EQ(frames.size(), 1);
  EXPECT_LE(frames[0].size(), TextFramer::kTextLimit);
  EXPECT_TRUE(frames[0].endsWith(frame));
}

// The raw sample of a large chunk is built from its tail alone, and is the same as if the whole
// chunk had been written out: its last 300 characters, line ends written as \r and \n.
TEST(TextFraming, TheRawSampleOfALargeChunkIsItsTail) {
  for (const int size : {299, 300, 301, 150'000}) {
    SCOPED_TRACE(size);
    QByteArray chunk;
    while (chunk.size() < size) chunk += "ST,GS,+  1.235kg\r\n\xB3";
    chunk.truncate(size);
    QString whole = weight_frames::decodeAscii(chunk);
    whole.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    whole.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    const QString expected =
        (QStringLiteral("old | ASCII:") + whole + QStringLiteral(" HEX:") +
         QString::fromLatin1(chunk.left(48).toHex(' ').toUpper()))
            .right(weight_frames::kRawSampleLimit);
    EXPECT_EQ(weight_frames::appendRawSample(QStringLiteral("old"), chunk), expected);
  }
}

}  // namespace
