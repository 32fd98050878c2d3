/*
 * Puts the bytes of an export on disk and turns the outcome into entries of an ExportReport.
 * WriteExportFile asks for room, gets a path from NameExportFile and passes it to
 * WriteWholeExport, which opens, writes and closes one OutputFile. Write returns nothing, so the
 * result of Close decides whether a path is noted as written. The Note functions accept a null
 * report and then do nothing.
 */
#include "export/OutputFile.h"

namespace korvan {

ExportBatch::~ExportBatch() {
  std::string error;
  // A destructor has no result to return, so a failed flush is told through the report, which must
  // therefore outlive this object.
  if (!batch_.Finish(&error)) NoteFailure(report_, "The export is not whole: " + error);
}

bool OutputFile::Open(const std::filesystem::path& path, std::string& error) {
  std::string reason;
  if (file_.Open(path, OutputMode::kWholeFlushedAtEnd, &reason)) return true;
  error = "Cannot write " + reason;
  return false;
}

void OutputFile::Write(const void* data, size_t size) { file_.Write(data, size); }

bool OutputFile::Close(std::string& error) {
  std::string reason;
  if (file_.Commit(&reason)) return true;
  error = "Cannot write " + reason;
  return false;
}

void OutputFile::Abandon() { file_.Abandon(); }

bool NameExportFile(const SwfDocument& doc, std::string_view kindWord, unsigned long number,
                    std::string_view extension, std::filesystem::path& path, ExportReport* report) {
  std::string reason;
  if (MakeExportPath(doc, kindWord, number, extension, path, &reason, report)) return true;
  NoteFailure(report, "Cannot make the folder for " + path.filename().string() + ": " + reason);
  return false;
}

bool WriteExportFile(const SwfDocument& doc, std::string_view kindWord, unsigned long number,
                     std::string_view extension, std::span<const uint8_t> bytes, ExportReport* report) {
  // Room is asked for before a name is made, so a refusal here comes before NameExportFile has
  // created a folder.
  if (!ExportRoom(doc, report, bytes.size())) return false;
  std::filesystem::path path;
  if (!NameExportFile(doc, kindWord, number, extension, path, report)) return false;
  return WriteWholeExport(path, bytes, report);
}

bool WriteWholeExport(const std::filesystem::path& path, std::span<const uint8_t> bytes, ExportReport* report) {
  std::string error;
  OutputFile out;
  if (out.Open(path, error)) {
    out.Write(bytes);
    // A failed Open and a failed Close both leave their reason in error and meet at the single
    // NoteFailure below.
    if (out.Close(error)) {
      NoteWritten(report, path);
      return true;
    }
  }
  NoteFailure(report, error);
  return false;
}

void NoteWritten(ExportReport* report, const std::filesystem::path& path) {
  if (report == nullptr) return;
  report->written.push_back(path);
  std::error_code error;
  // The error_code overload does not throw: a file whose size cannot be read stays listed in
  // written and adds nothing to bytesWritten.
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (!error) report->bytesWritten += size;
}

void NoteFailure(ExportReport* report, const std::string& text) {
  if (report != nullptr) report->failures.push_back(text);
}

void NoteSkipped(ExportReport* report, const std::string& text) {
  if (report != nullptr) report->skipped.push_back(text);
}

}  // namespace korvan
