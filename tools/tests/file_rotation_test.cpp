// A rotated output: the names and their order, the files cut by size, by
// duration and on request with the filter carrying on, the run's own files
// kept by --max-files and --min-free (through the tests' volume), refused
// deletions tried again, and the helper library's hook for re-tunes.
#include <errno.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

#include "host/helper.h"
#include "tools/probe/helper/capture_writer.h"
#include "tools/probe/helper/file_names.h"
#include "tools/probe/helper/file_rotation.h"
#include "tools/probe/helper/probe_helper.h"
#include "tools/tests/psi_builders.h"
#include "tools/tests/test_volume.h"
#include "tools/ts/stream_generator.h"

namespace {

// 2025-03-07 14:03:07 UTC.
constexpr int64_t kRunStart = 1741356187;
const char kStamp[] = "20250307T140307Z";

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Removes a folder with everything in it.
bool RemoveTree(const std::string& path) {
  return nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

// A folder of its own for each test, removed with what is left in it.
class Folder {
 public:
  Folder() {
    char name[] = "/tmp/file-rotation-test-XXXXXX";
    Path = mkdtemp(name) != nullptr ? name : "";
  }
  ~Folder() {
    if (!Path.empty()) {
      EXPECT_TRUE(RemoveTree(Path));
    }
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string operator/(const std::string& name) const { return Path + "/" + name; }
  // The names in it, sorted as a glob sorts them.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    DIR* listing = opendir(Path.c_str());
    while (const dirent* entry = listing != nullptr ? readdir(listing) : nullptr) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    if (listing != nullptr) closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Path;
};

Bytes ReadFile(const std::string& path) {
  Bytes data;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return data;
  uint8_t chunk[65536];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, file)) > 0;) {
    data.insert(data.end(), chunk, chunk + got);
  }
  fclose(file);
  return data;
}

Bytes Of(const std::string& text) { return Bytes(text.begin(), text.end()); }

void WriteFile(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  fputs(text.c_str(), file);
  fclose(file);
}

std::string OwnName(uint64_t number, const char* extension = ".ts") {
  char digits[16];
  snprintf(digits, sizeof digits, "%09llu", static_cast<unsigned long long>(number));
  return std::string("rec-") + kStamp + "-" + digits + extension;
}

Bytes Generated(size_t packets, const char* secondService = "") {
  GeneratorSettings settings;
  settings.BitRate = 2000000;  // a programme's packets a tenth of the stream's
  snprintf(settings.SecondServiceName, sizeof settings.SecondServiceName, "%s", secondService);
  StreamGenerator generator(settings);
  Bytes stream(packets * kTsPacketSize);
  generator.Fill(stream.data(), packets);
  return stream;
}

TEST(FileNames, UtcStampsOfKnownMoments) {
  const struct {
    int64_t Seconds;
    const char* Stamp;
  } kMoments[] = {
      {0, "19700101T000000Z"},          {kRunStart, kStamp},
      {951782400, "20000229T000000Z"},  {951868799, "20000229T235959Z"},
      {4102444799, "20991231T235959Z"}, {-1, "19691231T235959Z"},
  };
  for (const auto& moment : kMoments) EXPECT_EQ(UtcStamp(moment.Seconds), moment.Stamp);
}

TEST(FileNames, StemStampNumberExtension) {
  const struct {
    const char* Path;
    const char* First;
  } kPaths[] = {
      {"rec.ts", "rec-20250307T140307Z-000000001.ts"},
      {"/data/day.2/rec", "/data/day.2/rec-20250307T140307Z-000000001"},
      {"C:\\rec.d\\a.b.ts", "C:\\rec.d\\a.b-20250307T140307Z-000000001.ts"},
      {"dir/.hidden", "dir/.hidden-20250307T140307Z-000000001"},
  };
  for (const auto& path : kPaths) {
    const RotationNames names(path.Path, kStamp);
    EXPECT_EQ(names.File(1), path.First);
    EXPECT_EQ(names.Companion(1), std::string(path.First) + ".jsonl");
  }
  EXPECT_EQ(BaseName("C:\\rec.d\\a.ts"), "a.ts");
  EXPECT_EQ(BaseName("/data/rec.ts"), "rec.ts");
}

// A glob reads the files in the order written: within a run at any
// number of the nine digits, and a later run's after an earlier one's.
TEST(FileNames, SortInTheOrderWritten) {
  const RotationNames earlier("rec.ts", UtcStamp(kRunStart));
  const RotationNames later("rec.ts", UtcStamp(kRunStart + 1));
  std::vector<std::string> written;
  for (const uint64_t number : {1ull, 2ull, 9ull, 10ull, 99ull, 100ull, 123456789ull, 999999999ull}) {
    written.push_back(earlier.File(number));
  }
  written.push_back(later.File(1));
  std::vector<std::string> sorted = written;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, written);
}

RotationSettings Settings(const Folder& folder) {
  RotationSettings settings;
  settings.Path = folder / "rec.ts";
  return settings;
}

// The same stream, in blocks of odd sizes, to one file and to a rotation:
// the files hold whole packets up to the limit, all but the last full, and
// together exactly the one file's bytes, also with one programme chosen.
TEST(FileRotation, BySizeTheFilesTogetherAreTheOneFile) {
  const Bytes stream = Generated(6000, "Second");
  for (const int32_t programme : {-1, 2}) {
    SCOPED_TRACE(programme);
    Folder folder;
    FILE* single = fopen((folder / "single.ts").c_str(), "wb");
    ASSERT_NE(single, nullptr);
    auto filter = [programme] {
      return programme < 0 ? nullptr : std::make_unique<ProgrammeFilter>(programme, "");
    };
    CaptureWriter one(single, nullptr, filter());
    RotationSettings settings = Settings(folder);
    settings.MaxBytes = 20 * kTsPacketSize + 187;  // not a whole number of packets
    FileRotation files(settings, nullptr);
    ASSERT_TRUE(files.Start(kRunStart));
    CaptureWriter rotated(&files, nullptr, filter());
    for (size_t at = 0; at < stream.size(); at += 1000) {
      const size_t length = std::min<size_t>(1000, stream.size() - at);
      one.Write(stream.data() + at, length);
      rotated.Write(stream.data() + at, length);
    }
    ASSERT_TRUE(one.Finish() && rotated.Finish() && files.Close());
    fclose(single);
    Bytes joined;
    for (const RotatedFile& file : files.Files()) {
      const Bytes part = ReadFile(file.Name);
      EXPECT_EQ(part.size(), file.Bytes);
      EXPECT_LE(part.size(), 20u * kTsPacketSize);
      EXPECT_EQ(part.size() % kTsPacketSize, 0u);
      if (&file != &files.Files().back()) {
        EXPECT_EQ(part.size(), 20u * kTsPacketSize);
      }
      joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_GT(files.Started(), 2u);
    EXPECT_EQ(joined, ReadFile(folder / "single.ts"));
  }
}

// A new file once a block comes the duration or later after the file's
// first packet; each file's first and last packet on the capture's clock.
TEST(FileRotation, ByDurationFromEachFilesFirstPacket) {
  Folder folder;
  RotationSettings settings = Settings(folder);
  settings.MaxSeconds = 1.0;
  FileRotation files(settings, nullptr);
  ASSERT_TRUE(files.Start(kRunStart));
  CaptureWriter writer(&files, nullptr);
  const Bytes block = Generated(10);
  for (const double seconds : {0.3, 0.8, 1.29, 1.3, 2.2, 2.31, 2.4}) {
    files.Block(seconds);
    writer.Write(block.data(), block.size());
  }
  ASSERT_TRUE(writer.Finish() && files.Close());
  const struct {
    double First, Last;
    uint64_t Bytes;
  } kExpected[] = {{0.3, 1.29, 30 * kTsPacketSize},
                   {1.3, 2.2, 20 * kTsPacketSize},
                   {2.31, 2.4, 20 * kTsPacketSize}};
  ASSERT_EQ(files.Files().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(files.Files()[i].FirstSeconds, kExpected[i].First) << i;
    EXPECT_DOUBLE_EQ(files.Files()[i].LastSeconds, kExpected[i].Last) << i;
    EXPECT_EQ(files.Files()[i].Bytes, kExpected[i].Bytes) << i;
  }
}

// The run deletes only its own files, the oldest first, keeping the newest
// --max-files (the new one among them); names of the same pattern that it
// did not write stay.
TEST(FileRotation, MaxFilesDeletesOnlyTheRunsOwnOldestFiles) {
  Folder folder;
  const std::vector<std::string> others = {
      "rec-20000101T000000Z-000000001.ts", "rec-" + std::string(kStamp) + "-000000000.ts",
      "rec-99991231T235959Z-000000001.ts", OwnName(3, ".mp4")};
  for (const std::string& name : others) WriteFile(folder / name, "not this run's");
  RotationSettings settings = Settings(folder);
  settings.MaxFiles = 2;
  settings.Companions = true;
  CaptureTimeline events;
  FileRotation files(settings, &events);
  ASSERT_TRUE(files.Start(kRunStart));
  const Bytes packet = Generated(1);
  for (int file = 1; file <= 5; ++file) {
    ASSERT_EQ(files.Room(kTsPacketSize), kTsPacketSize);
    files.Wrote(fwrite(packet.data(), 1, kTsPacketSize, files.File()));
    files.WriteLine(("line of file " + std::to_string(file) + "\n").c_str());
    files.AskNextFile();
  }
  ASSERT_TRUE(files.Close());
  std::vector<std::string> expected = others;
  for (const uint64_t kept : {4, 5}) {
    expected.push_back(OwnName(kept));
    expected.push_back(OwnName(kept) + ".jsonl");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.Names(), expected);
  EXPECT_EQ(ReadFile(folder / (OwnName(5) + ".jsonl")), Of("line of file 5\n"));
  EXPECT_EQ(files.Started(), 5u);
  EXPECT_EQ(files.DeletedCount(), 3u);
  for (const RotatedFile& file : files.Files()) EXPECT_EQ(file.Deleted, file.Number <= 3);
  size_t deleted = 0;
  for (const CaptureEvent& event : events.Take(10, true)) {
    if (event.Kind == EventKind::FileDeleted) deleted += event.Count;
  }
  EXPECT_EQ(deleted, 3u);
}

// Writes packets of ten to the rotation, each as a block of the next
// second; the writer's state after them.
void WriteBlocks(FileRotation* files, CaptureWriter* writer, int blocks, double* seconds) {
  const Bytes block = Generated(10);
  for (int i = 0; i < blocks; ++i) {
    files->Block(*seconds += 1);
    writer->Write(block.data(), block.size());
  }
}

constexpr uint64_t kTenPackets = 10 * kTsPacketSize;

// --min-free, on a volume of the tests' (test_volume.h) that a file of
// another program shares: the oldest files go until the space is free.
TEST(FileRotation, MinFreeDeletesTheOldestUntilTheSpaceIsFree) {
  Folder folder;
  WriteFile(folder / "other.txt", std::string(1000, 'x'));
  SetTestVolume(1000 + 5 * kTenPackets);
  RotationSettings settings = Settings(folder);
  settings.MaxBytes = kTenPackets;
  settings.MinFreeBytes = 2 * kTenPackets;
  FileRotation files(settings, nullptr);
  ASSERT_TRUE(files.Start(kRunStart));
  CaptureWriter writer(&files, nullptr);
  double seconds = 0;
  WriteBlocks(&files, &writer, 8, &seconds);
  const bool closed = writer.Finish() && files.Close();
  SetTestVolume(0);
  ASSERT_TRUE(closed);
  // Before each new file at most three of the run's (with 2 files' room free).
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{"other.txt", OwnName(5), OwnName(6), OwnName(7), OwnName(8)}));
  EXPECT_EQ(files.DeletedCount(), 4u);
  EXPECT_FALSE(files.FreeSpaceShort());
}

// When deleting every older file is not enough, the run ends as a full
// disk ends it: no new file, the file just finished stays whole, and what
// came after is not written.
TEST(FileRotation, MinFreeNotReachedEndsAsAFullDisk) {
  Folder folder;
  SetTestVolume(4 * kTenPackets);
  RotationSettings settings = Settings(folder);
  settings.MaxBytes = kTenPackets;
  settings.MinFreeBytes = 2 * kTenPackets;
  FileRotation files(settings, nullptr);
  ASSERT_TRUE(files.Start(kRunStart));
  CaptureWriter writer(&files, nullptr);
  double seconds = 0;
  WriteBlocks(&files, &writer, 2, &seconds);
  // Another program fills the volume.
  WriteFile(folder / "other.txt", std::string(2 * kTenPackets, 'x'));
  WriteBlocks(&files, &writer, 3, &seconds);
  const bool finished = writer.Finish();
  SetTestVolume(0);
  EXPECT_FALSE(finished);
  EXPECT_TRUE(writer.Failed());
  EXPECT_EQ(writer.ErrorNumber(), ENOSPC);
  EXPECT_EQ(writer.UnwrittenBytes(), 3 * kTenPackets);
  EXPECT_TRUE(files.FreeSpaceShort());
  EXPECT_EQ(files.Started(), 2u);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"other.txt", OwnName(2)}));
  EXPECT_EQ(ReadFile(folder / OwnName(2)).size(), kTenPackets);
}

TEST(FileRotation, StartWithoutTheFreeSpaceMakesNoFile) {
  Folder folder;
  SetTestVolume(1000);
  RotationSettings settings = Settings(folder);
  settings.MaxBytes = kTenPackets;
  settings.MinFreeBytes = 2000;
  FileRotation files(settings, nullptr);
  const bool started = files.Start(kRunStart);
  SetTestVolume(0);
  EXPECT_FALSE(started);
  EXPECT_EQ(files.ErrorNumber(), ENOSPC);
  EXPECT_TRUE(folder.Names().empty());
}

// A deletion the system refuses (here: a folder has taken the file's
// name) is an event, and tried again before the next new file.
TEST(FileRotation, ARefusedDeletionIsToldAndTriedAgain) {
  Folder folder;
  RotationSettings settings = Settings(folder);
  settings.MaxBytes = kTenPackets;
  settings.MaxFiles = 1;
  CaptureTimeline events;
  FileRotation files(settings, &events);
  ASSERT_TRUE(files.Start(kRunStart));
  CaptureWriter writer(&files, nullptr);
  double seconds = 0;
  WriteBlocks(&files, &writer, 1, &seconds);
  const std::string first = folder / OwnName(1);
  ASSERT_EQ(unlink(first.c_str()), 0);
  ASSERT_EQ(mkdir(first.c_str(), 0700), 0);
  WriteFile(first + "/inside", "x");
  WriteBlocks(&files, &writer, 1, &seconds);
  EXPECT_EQ(files.NotDeleted(), 1u);
  const std::vector<CaptureEvent> told = events.Take(seconds + 1, true);
  const auto refused = std::find_if(told.begin(), told.end(), [](const CaptureEvent& event) {
    return event.Kind == EventKind::FileNotDeleted;
  });
  ASSERT_NE(refused, told.end());
  EXPECT_EQ(refused->Error, EISDIR);
  EXPECT_STREQ(refused->File, OwnName(1).c_str());
  ASSERT_TRUE(RemoveTree(first));
  WriteFile(first, "back as a file");
  WriteBlocks(&files, &writer, 1, &seconds);
  ASSERT_TRUE(writer.Finish() && files.Close());
  EXPECT_EQ(files.NotDeleted(), 0u);
  EXPECT_EQ(files.DeletedCount(), 2u);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{OwnName(3)});
}

// Another run of the same name started in the same second: its files stay,
// and this run's names are a second later, sorting after them.
TEST(FileRotation, ARunInTheSameSecondKeepsItsFiles) {
  Folder folder;
  WriteFile(folder / OwnName(1), "the other run's");
  FileRotation files(Settings(folder), nullptr);
  ASSERT_TRUE(files.Start(kRunStart));
  ASSERT_TRUE(files.Close());
  EXPECT_EQ(folder.Names(),
            (std::vector<std::string>{OwnName(1), "rec-20250307T140308Z-000000001.ts"}));
  EXPECT_EQ(ReadFile(folder / OwnName(1)), Of("the other run's"));
}

// The helper library's hook for re-tunes: the next block goes to a new
// file, so that no file spans the outage; not for a file still empty, and
// nothing without a rotation. The JSON lines go beside the file written.
TEST(ProbeHelperNextFile, TheNextBlockGoesToANewFile) {
  const Bytes stream = Generated(30);
  for (const bool rotating : {true, false}) {
    SCOPED_TRACE(rotating);
    Folder folder;
    ProbeCaptureSettings settings;
    const std::string path = folder / "rec.ts";
    settings.OutputPath = path.c_str();
    settings.MaxFileSeconds = rotating ? 1000 : 0;
    settings.JsonLineFiles = 1;
    ASSERT_EQ(ProbeHelperBeginCapture(&settings), 1);
    ProbeHelperNextFile();  // the first file is still empty
    for (size_t part = 0; part < 3; ++part) {
      const uint8_t* block = stream.data() + part * kTenPackets;
      ASSERT_EQ(HelperDeliverBlock(reinterpret_cast<intptr_t>(block), kTenPackets), 1);
      ProbeHelperJsonLine(("line " + std::to_string(part) + "\n").c_str());
      ProbeHelperNextFile();
      if (part == 1) ProbeHelperNextFile();  // twice: still one new file
    }
    ProbeHelperStopped();
    ASSERT_EQ(ProbeHelperEndCapture(), 1);
    ProbeOutputState state;
    ProbeHelperOutput(&state);
    if (!rotating) {
      EXPECT_EQ(state.Rotating, 0);
      EXPECT_EQ(folder.Names(), std::vector<std::string>{"rec.ts"});
      EXPECT_EQ(ReadFile(path), stream);
      continue;
    }
    EXPECT_EQ(state.FilesStarted, 3u);
    ASSERT_EQ(state.FilesListed, 3u);
    auto file = std::make_unique<ProbeOutputFile>();
    for (int32_t index = 0; index < 3; ++index) {
      ASSERT_EQ(ProbeHelperFile(index, file.get()), 1);
      const size_t at = static_cast<size_t>(index) * kTenPackets;
      EXPECT_EQ(ReadFile(file->Name), Bytes(stream.begin() + at, stream.begin() + at + kTenPackets));
      EXPECT_EQ(ReadFile(std::string(file->Name) + ".jsonl"), Of("line " + std::to_string(index) + "\n"));
    }
    EXPECT_EQ(ProbeHelperFile(3, file.get()), 0);
  }
}

}  // namespace
