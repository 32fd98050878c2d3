#include "export/OutputFile.h"

#include <cerrno>
#include <cstring>

namespace korvan {

bool OutputFile::Open(const std::filesystem::path& path, std::string& error) {
  Abandon();
  path_ = path;
  failed_ = false;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    error = "cannot create " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void OutputFile::Write(const void* data, size_t size) {
  if (file_ == nullptr || failed_ || size == 0) return;
  if (std::fwrite(data, 1, size, file_) != size) failed_ = true;
}

bool OutputFile::Close(std::string& error) {
  if (file_ == nullptr) {
    error = path_.string() + ": the file is not open";
    return false;
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (closed && !failed_) return true;
  error = path_.string() + ": the file could not be written whole";
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  return false;
}

void OutputFile::Abandon() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

bool NameExportFile(const SwfDocument& doc, std::string_view kindWord, unsigned long number,
                    std::string_view extension, std::filesystem::path& path, ExportReport* report) {
  if (MakeExportPath(doc, kindWord, number, extension, path)) return true;
  NoteFailure(report, "cannot create the folder " + path.parent_path().string());
  return false;
}

bool WriteExportFile(const SwfDocument& doc, std::string_view kindWord, unsigned long number,
                     std::string_view extension, std::span<const uint8_t> bytes, ExportReport* report) {
  std::filesystem::path path;
  if (!NameExportFile(doc, kindWord, number, extension, path, report)) return false;
  std::string error;
  OutputFile out;
  if (out.Open(path, error)) {
    out.Write(bytes);
    if (out.Close(error)) {
      NoteWritten(report, path);
      return true;
    }
  }
  NoteFailure(report, error);
  return false;
}

void NoteWritten(ExportReport* report, const std::filesystem::path& path) {
  if (report != nullptr) report->written.push_back(path);
}

void NoteFailure(ExportReport* report, const std::string& text) {
  if (report != nullptr) report->failures.push_back(text);
}

void NoteSkipped(ExportReport* report, const std::string& text) {
  if (report != nullptr) report->skipped.push_back(text);
}

}  // namespace korvan
