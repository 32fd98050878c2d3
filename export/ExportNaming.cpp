#include "export/ExportNaming.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/Json.h"
#include "core/OutputLimits.h"
#include "core/SafeFile.h"
#include "export/CharacterNames.h"
#include "swf/SwfDocument.h"

namespace korvan {

namespace {

// The most bytes a file name may hold on the common file systems.
constexpr size_t kMaxFileNameBytes = 255;

// Makes the report's movie folder and its kind folder, as MakeMovieFolder makes the folder beside a movie.
bool MakeFolders(const SwfDocument& doc, const ExportReport* report, const std::string& kind,
                 std::string* error) {
  if (report == nullptr || report->movieFolder.empty()) return MakeMovieFolder(doc.path, kind, error);
  const std::filesystem::path& folder = report->movieFolder;
  // The folders above the movie folder are the user's choice (-o): they are made when missing.
  if (!folder.parent_path().empty()) {
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
  }
  if (!MakeOwnFolder(folder, error)) return false;
  return kind.empty() || MakeOwnFolder(folder / kind, error);
}

// "_NAME" for the file of character id when the report asks for names and the movie names it.
std::string NameSuffix(const ExportReport* report, std::string_view kindWord, unsigned long number,
                       size_t fileNameBytes) {
  if (report == nullptr || report->names == nullptr || kindWord == "frame" || number == 0 ||
      number > 0xFFFF) {
    return {};
  }
  const std::string_view name = report->names->MainName(static_cast<uint16_t>(number));
  if (name.empty() || fileNameBytes + 1 >= kMaxFileNameBytes) return {};
  const std::string part = FileNamePart(name, std::min<size_t>(64, kMaxFileNameBytes - fileNameBytes - 1));
  return part.empty() ? std::string() : "_" + part;
}

bool IsAsciiKept(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

bool IsDeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  static constexpr const char* kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (base == device) return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '0' && base[3] <= '9';
}

}  // namespace

std::filesystem::path ExportFolderOf(const SwfDocument& doc, const ExportReport* report) {
  return report != nullptr && !report->movieFolder.empty() ? report->movieFolder : MovieFolderOf(doc.path);
}

bool MakeExportPath(const SwfDocument& doc, std::string_view kindWord, unsigned long number,
                    std::string_view extension, std::filesystem::path& out, std::string* error,
                    const ExportReport* report) {
  const std::string stem = MovieStem(doc.path);
  char numbered[32];
  std::snprintf(numbered, sizeof numbered, "_%05lu", number);
  std::string fileName = stem + "_" + std::string(kindWord) + numbered;
  fileName += NameSuffix(report, kindWord, number, fileName.size() + 1 + extension.size());
  fileName += ".";
  fileName += extension;
  out = ExportFolderOf(doc, report) / std::string(kindWord) / fileName;
  return MakeFolders(doc, report, std::string(kindWord), error);
}

bool MakeSpriteFrameExportPath(const SwfDocument& doc, uint16_t spriteId, unsigned long n,
                               std::string_view extension, std::filesystem::path& out, std::string* error,
                               const ExportReport* report) {
  char numbered[64];
  std::snprintf(numbered, sizeof numbered, "_sprite_%05u_frame_%05lu.", static_cast<unsigned>(spriteId), n);
  out = ExportFolderOf(doc, report) / "frame" / (MovieStem(doc.path) + numbered + std::string(extension));
  return MakeFolders(doc, report, "frame", error);
}

bool MakeAs3ExportPath(const SwfDocument& doc, std::string_view path, std::string_view extension,
                       std::filesystem::path& out, std::string* error, const ExportReport* report) {
  std::filesystem::path folder = ExportFolderOf(doc, report) / "as3";
  out = folder / (std::string(path) + "." + std::string(extension));
  if (!MakeFolders(doc, report, "as3", error)) return false;
  // The package's folders below as3/, each made as the kind folder is.
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/')) {
    folder /= std::string(path.substr(0, slash));
    if (!MakeOwnFolder(folder, error)) return false;
    path.remove_prefix(slash + 1);
  }
  return true;
}

std::string FileNamePart(std::string_view name, size_t maxBytes) {
  // Windows drops the dots and blanks that end a name, and a leading dot hides a file elsewhere.
  const size_t first = name.find_first_not_of(". ");
  if (first == std::string_view::npos) return {};
  name = name.substr(first, name.find_last_not_of(". ") + 1 - first);
  const std::string valid = ValidUtf8(name);
  std::string part;
  size_t at = 0;
  while (at < valid.size()) {
    const auto c = static_cast<unsigned char>(valid[at]);
    std::string piece;
    size_t length = 1;
    if (c < 0x80) {
      piece = IsAsciiKept(c) ? std::string(1, static_cast<char>(c)) : "_";
    } else {
      const std::string shown = DisplayName(std::string_view(valid).substr(at), 4);
      length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      // U+FFFD stands for a character that must not be shown, and for bytes that were not UTF-8.
      piece = shown.compare(0, 3, "\xEF\xBF\xBD") == 0 || valid.compare(at, length, "\xEF\xBF\xBD") == 0
                  ? std::string("_")
                  : valid.substr(at, length);
    }
    at += length;
    if (piece == "." && !part.empty() && part.back() == '.') continue;
    if (part.size() + piece.size() > maxBytes) break;
    part += piece;
  }
  // A name cut short may end with a dot again.
  while (!part.empty() && part.back() == '.') part.pop_back();
  if (part.empty()) return {};
  if (IsDeviceName(part)) {
    part.insert(part.begin(), '_');
    if (part.size() > maxBytes) part.pop_back();
  }
  return part;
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
  if (report != nullptr && FullDiskFailures() > report->fullDiskBefore) {
    // A full disk fails every file after the first: the export stops there, said once with a count.
    ++report->filesLeftOutFullDisk;
    std::string note = std::to_string(report->filesLeftOutFullDisk) +
                       (report->filesLeftOutFullDisk == 1 ? " file was" : " files were") +
                       " not written: the disk is full";
    if (report->fullDiskNote < report->failures.size()) {
      report->failures[report->fullDiskNote] = std::move(note);
    } else {
      report->fullDiskNote = report->failures.size();
      report->failures.push_back(std::move(note));
    }
    return false;
  }
  OutputLimits limits = LimitsOf(doc);
  // A part of a command run side by side with the others keeps to its share of the command's ceiling.
  if (report != nullptr && report->shareOf > 1) limits.exportBytes /= report->shareOf;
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
