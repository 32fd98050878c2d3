#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/SafeFile.h"
#include "export/ExportNaming.h"

namespace korvan {

// The files of one export are flushed to the disk together when it ends (OutputBatch), not one by one:
// each export entry point holds one for its whole walk (nested ones join it). That the disk did not take
// them all is a failure of the report.
class ExportBatch {
 public:
  explicit ExportBatch(ExportReport* report) : report_(report) {}
  ~ExportBatch();
  ExportBatch(const ExportBatch&) = delete;
  ExportBatch& operator=(const ExportBatch&) = delete;

 private:
  ExportReport* report_;
  OutputBatch batch_;
};

// A binary output file of an export: writes are checked once, at Close, which says why a file could not
// be created or written whole. The bytes go to a temporary file beside the destination, which replaces it
// only when Close finds it whole (SafeFile, kWholeFlushedAtEnd): a file given up (Abandon, or a failed
// Close) leaves the destination as it was, and a symbolic link there is replaced, never written through.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() = default;

  // False, with error set, when the file cannot be created.
  bool Open(const std::filesystem::path& path, std::string& error);
  void Write(const void* data, size_t size);
  void Write(std::span<const uint8_t> bytes) { Write(bytes.data(), bytes.size()); }
  // True when every byte reached the file; otherwise false with error set, and the file is removed.
  bool Close(std::string& error);
  void Abandon();
  std::FILE* Stream() const { return file_.Stream(); }

 private:
  SafeFile file_;
};

// Names an export file with MakeExportPath, creating its folders; false, with the reason in the report, when
// they cannot be made.
bool NameExportFile(const SwfDocument& doc, std::string_view kindWord, unsigned long number,
                    std::string_view extension, std::filesystem::path& path, ExportReport* report);
// Writes bytes as the whole of the file at path; the report gets the path or the reason.
bool WriteWholeExport(const std::filesystem::path& path, std::span<const uint8_t> bytes, ExportReport* report);
// Names an export file and writes bytes as the whole of it; the report gets the path or the reason.
bool WriteExportFile(const SwfDocument& doc, std::string_view kindWord, unsigned long number,
                     std::string_view extension, std::span<const uint8_t> bytes, ExportReport* report);
void NoteWritten(ExportReport* report, const std::filesystem::path& path);
void NoteFailure(ExportReport* report, const std::string& text);
void NoteSkipped(ExportReport* report, const std::string& text);

}  // namespace korvan
