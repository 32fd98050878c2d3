#include "export/ExportNaming.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/OutputLimits.h"
#include "swf/SwfDocument.h"

namespace korvan {

bool MakeExportPath(const SwfDocument& doc, std::string_view kindWord, unsigned long number,
                    std::string_view extension, std::filesystem::path& out, std::string* error) {
  const std::string stem = MovieStem(doc.path);
  char numbered[32];
  std::snprintf(numbered, sizeof numbered, "_%05lu.", number);
  const std::string fileName = stem + "_" + std::string(kindWord) + numbered + std::string(extension);
  out = MovieFolderOf(doc.path) / std::string(kindWord) / fileName;
  return MakeMovieFolder(doc.path, std::string(kindWord), error);
}

bool MakeSpriteFrameExportPath(const SwfDocument& doc, uint16_t spriteId, unsigned long n,
                               std::string_view extension, std::filesystem::path& out, std::string* error) {
  char numbered[64];
  std::snprintf(numbered, sizeof numbered, "_sprite_%05u_frame_%05lu.", static_cast<unsigned>(spriteId), n);
  out = MovieFolderOf(doc.path) / "frame" / (MovieStem(doc.path) + numbered + std::string(extension));
  return MakeMovieFolder(doc.path, "frame", error);
}

namespace {

OutputLimits LimitsOf(const SwfDocument& doc) { return CurrentOutputLimits().For(doc.fileLength); }

}  // namespace

std::vector<std::string> SummarizedNotes(const std::vector<std::string>& notes) {
  std::vector<std::string> summary;
  std::vector<size_t> more;
  std::unordered_map<std::string_view, size_t> byText;
  for (const std::string& note : notes) {
    const size_t colon = note.find(": ");
    const std::string_view text = colon == std::string::npos ? std::string_view(note) : std::string_view(note).substr(colon + 2);
    const auto [found, added] = byText.try_emplace(text, summary.size());
    if (added) {
      summary.push_back(note);
      more.push_back(0);
    } else {
      ++more[found->second];
    }
  }
  for (size_t i = 0; i < summary.size(); ++i) {
    if (more[i] > 0) summary[i] += " (and " + std::to_string(more[i]) + " more alike)";
  }
  return summary;
}

uint64_t ExportFileCeiling(const SwfDocument& doc) { return LimitsOf(doc).fileBytes; }

bool ExportRoom(const SwfDocument& doc, ExportReport* report, uint64_t bytes) {
  const OutputLimits limits = LimitsOf(doc);
  const uint64_t before = report != nullptr ? report->bytesWritten : 0;
  if (bytes <= limits.fileBytes && before + bytes <= limits.exportBytes && before < limits.exportBytes) return true;
  if (report != nullptr) {
    ++report->filesLeftOut;
    std::string note = std::to_string(report->filesLeftOut) +
                       (report->filesLeftOut == 1 ? " file was" : " files were") +
                       " not written: the export keeps to its ceilings of " + std::to_string(limits.fileBytes) +
                       " bytes a file and " + std::to_string(limits.exportBytes) + " bytes in all";
    if (report->leftOutNote < report->skipped.size()) {
      report->skipped[report->leftOutNote] = std::move(note);
    } else {
      report->leftOutNote = report->skipped.size();
      report->skipped.push_back(std::move(note));
    }
  }
  return false;
}

}  // namespace korvan
