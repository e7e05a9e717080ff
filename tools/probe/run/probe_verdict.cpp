/*
 * Turns what a finished capture found into one exit status, a result line and a message. Judge is
 * the entry: it rejects a capture that never started, lets the stream be judged, and only when
 * that passes looks at the programme asked for and then at the TR 101 290 indicators. The first
 * failure found decides, so the order of the tests is the order of precedence between exit
 * statuses. Say then prints the verdict, result first.
 */
#include "tools/probe/run/probe_verdict.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "tools/probe/report/probe_report.h"
#include "tools/probe/report/programme_report.h"
#include "tools/probe/report/tr101290_report.h"
#include "tools/probe/run/capture_found.h"
#include "tools/probe/run/probe_console.h"

void Say(const Verdict& verdict) {
  if (!verdict.Result.empty()) {
    ReportPrint("Result:    %s\n", verdict.Result.c_str());
    ReportFlush();
  }
  // Passed through "%s" because the text may hold a percent sign, which must not be read as a
  // format.
  if (!verdict.Message.empty()) ProbeMessage("%s", verdict.Message.c_str());
}

void SayWarning(const std::string& warning) { ProbeMessage("warning: %s", warning.c_str()); }

// -1 stands for three cases: no tables, nothing asked for, or asked for and not found.
// MissingProgramme repeats the first two tests to tell the last one apart.
int32_t ProgrammeFound(const ProbeOptions& options, const PsiReader* tables) {
  if (tables == nullptr || !ProgrammeAsked(options)) return -1;
  return ChosenProgramme(*tables, options.ProgramNumber, options.ServiceName);
}

namespace {

// Why the programme asked for was not there, or "".
std::string MissingProgramme(const ProbeOptions& options, const PsiReader* tables) {
  if (tables == nullptr || !ProgrammeAsked(options)) return "";
  if (ProgrammeFound(options, tables) >= 0) return "";
  return MissingProgrammeReason(*tables, options.ProgramNumber, options.ServiceName);
}

// Why the output was not written completely.
std::string OutputFailure(const ProbeOptions& options, const ProbeOutputState& writer) {
  const std::string what = options.OutputPath == "-" ? "the output" : "the output file";
  // An error number of 0 is reported as EIO, so the line still gives a reason. With 376 bytes
  // unwritten it ends in "376 bytes of the stream not written".
  return what + " was not written completely: " +
         strerror(writer.OutputError != 0 ? writer.OutputError : EIO) + ", " +
         std::to_string(writer.UnwrittenBytes) + " bytes of the stream not written";
}

// "OK, ..." for an intact stream, with what happened on its way (data
// gaps, lock losses, blocks after the stop).
Verdict IntactStream(const CaptureFound& capture, const HelperFigures& figures) {
  Verdict verdict;
  if (capture.End == CaptureEnd::EndOfStream) {
    verdict.Result = "OK, end of stream";
  } else if (capture.End == CaptureEnd::Stopped) {
    // The way the capture ended is tested before the closed reader, so a stopped run is called
    // stopped even if the reader has closed as well.
    verdict.Result = "OK, stopped, stream received without loss";
  } else if (figures.Writer.ReaderClosed != 0) {
    verdict.Result = "OK, the reader closed the output, stream received without loss";
  } else {
    verdict.Result = "OK, stream received without loss";
  }
  const std::string notes =
      CaptureNotes(*figures.Stream, figures.Delivery, capture.Seen.Lock, capture.Seen.Retunes);
  if (!notes.empty()) verdict.Result += "; " + notes;
  return verdict;
}

// The verdict on the stream, from the worst there is: the output, no data,
// the stream damaged; then how it ended. missing: why the programme asked
// for is not there, or "".
Verdict JudgeStream(const ProbeOptions& options, const CaptureFound& capture,
                    const HelperFigures& figures, const std::string& missing) {
  // Worked out before any test, since giving up and running out of data also append the damage to
  // their result.
  const std::string damage = StreamDamage(*figures.Stream, figures.Writer);
  const std::string damaged = "stream damaged: " + damage;
  // A reader that closed the output early is not an output failure; the stream is still judged on
  // its own.
  if (!capture.Written && figures.Writer.ReaderClosed == 0) {
    return FailedCapture(kExitOutput, OutputFailure(options, figures.Writer));
  }
  char seconds[32];
  if (capture.End == CaptureEnd::GaveUp) {
    const std::string why = "gave up after " + std::to_string(options.GiveUpAfter) +
                            " failed re-tunes in a row";
    // With GiveUpAfter 3 and damage found, the result reads "FAILED, gave up after 3 failed
    // re-tunes in a row; stream damaged: ..." while the message keeps only the part before the
    // semicolon.
    Verdict verdict = FailedCapture(kExitGaveUp, damage.empty() ? why : why + "; " + damaged);
    verdict.Message = why;
    return verdict;
  }
  if (capture.End == CaptureEnd::NoData) {
    // "%g" drops trailing zeros: 5 gives "no data for 5 s", 2.5 gives "no data for 2.5 s".
    snprintf(seconds, sizeof seconds, "%g", options.ReceiveTimeout);
    std::string why = std::string("no data for ") + seconds + " s";
    if (!damage.empty()) why += "; " + damaged;
    Verdict verdict = FailedCapture(kExitNoDataFor, why);
    verdict.Message = why;
    return verdict;
  }
  // Reached only when the run neither gave up nor hit the receive timeout, so those keep their own
  // statuses even if no byte came. A known reason for the missing programme replaces the seconds
  // in the message.
  if (figures.Stream->Totals.Bytes == 0) {
    Verdict verdict = FailedCapture(kExitNoData, "no data");
    snprintf(seconds, sizeof seconds, "%.1f", capture.Timing.WallSeconds);
    const std::string nothing = std::string("the driver delivered nothing in ") + seconds + " s";
    verdict.Message = "no data: " + (missing.empty() ? nothing : missing);
    return verdict;
  }
  if (!damage.empty()) {
    const bool ended = capture.End == CaptureEnd::EndOfStream;
    return FailedCapture(kExitStreamDamaged, damaged + (ended ? " (end of stream)" : ""));
  }
  return IntactStream(capture, figures);
}

}  // namespace

// The verdict on a capture: the stream's, then the programme asked for and
// the indicators of --fail-on, which fail a run that is otherwise OK.
Verdict Judge(const ProbeOptions& options, const CaptureFound& capture,
              const HelperFigures& figures) {
  if (!capture.Started) {
    return Failure(kExitNoData, "no data: Quorvel_Start failed (the driver refused the filter)");
  }
  const std::string missing = MissingProgramme(options, capture.Tables.get());
  Verdict verdict = JudgeStream(options, capture, figures, missing);
  // A stream failure wins; a missing programme or a failed indicator must not replace its status.
  if (verdict.Failed()) return verdict;
  if (!missing.empty()) {
    Verdict failed = FailedCapture(kExitNoData, missing);
    failed.Message = "no data: " + missing;
    return failed;
  }
  const std::string measured =
      capture.HaveTr101290 ? Tr101290Failures(capture.Tr101290, options.FailOn) : "";
  // Shares its exit status with a damaged stream; the text after "FAILED, " tells the two apart.
  if (!measured.empty()) return FailedCapture(kExitStreamDamaged, "TR 101 290: " + measured);
  return verdict;
}
