/*
 * Stands in for the real window with plain public fields: a test sets the answers beforehand,
 * drives the logic under test, then reads back what was stored. Tree items live in a map keyed by
 * handle, while a separate vector keeps their insertion order, which the lookups by parent walk.
 * Dialogs return at once with the prepared answer, and an unset optional stands for a cancelled
 * one. Some calls append to a history, others overwrite, so only their last value can be checked.
 */
#pragma once

// A Platform for the window's logic in tests: it records what it is asked to do, answers questions as told,
// and runs the worker inline (or keeps it for later with deferWorker).

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/Platform.h"
#include "ui/Preview.h"

namespace korvan::ui {

class FakePlatform : public Platform {
 public:
  struct Item {
    ItemHandle parent = kNoItem;
    std::string caption;
    int image = 0;
    bool hidden = false;
  };

  void SetTitle(const std::string& text) override { title = text; }
  void ShowInfo(const std::string& text, const std::string& caption) override {
    // Caption comes first: text "Done" with caption "Export" is stored as "Export: Done".
    infos.push_back(caption + ": " + text);
  }
  void SetItemHidden(ItemHandle item, bool hidden) override { items[item].hidden = hidden; }
  // Counts calls instead of flipping a flag, so two toggles show up as 2 and not as no change.
  void ToggleItemExpanded(ItemHandle item) override { ++toggled[item]; }
  void ShowPreview(const Preview& shown) override { preview = shown; }
  void HoldPreview(bool held) override { previewHeld = held; }
  void ShowLoadProgress(uint64_t done, uint64_t total) override { progress = {done, total}; }
  void ShowExportProgress(uint64_t done, uint64_t total, const std::string& text) override {
    exportProgress = {done, total, text};
  }
  void NoteRecentFile(const std::filesystem::path& path) override { recent.push_back(path); }
  void SetCommandEnabled(int id, bool enabled) override { commandEnabled[id] = enabled; }
  void ShowError(const std::string& text, const std::string& caption) override {
    errors.push_back(caption + ": " + text);
  }
  std::optional<std::filesystem::path> AskOpenFile(const std::filesystem::path&) override { return openAnswer; }
  std::optional<SaveChoice> AskSaveFile(const std::filesystem::path& initial) override {
    saveInitial = initial;
    return saveAnswer;
  }
  void OpenWithDefaultApp(const std::filesystem::path& path) override { opened.push_back(path); }
  int PopupMenu(const std::string& caption, int commandId) override {
    popupCaption = caption;
    // 0 stands for a menu closed without a choice.
    return popupChooses ? commandId : 0;
  }
  std::optional<OptionIndexes> RunOptionsDialog(const OptionIndexes& current) override {
    optionsShown = current;
    return optionsAnswer;
  }
  void RunAboutDialog() override { ++aboutShown; }
  ItemHandle InsertItem(ItemHandle parent, const std::string& caption, int image) override {
    // Handles keep counting up even after DeleteAllItems, so a stale handle never matches a newer
    // item.
    const ItemHandle handle = nextItem++;
    // The initializer stops before hidden, so a new item starts visible.
    items[handle] = Item{parent, caption, image};
    order.push_back(handle);
    return handle;
  }
  void DeleteAllItems() override {
    // Both containers must be emptied together, since Find indexes the map with each handle in
    // order. The selection and toggle counts survive.
    items.clear();
    order.clear();
  }
  std::string ItemCaption(ItemHandle item) override { return items.count(item) ? items[item].caption : ""; }
  // An unknown handle gets an entry in items but not in order, so Children, Shown and Find don't
  // see it.
  void SetItemCaption(ItemHandle item, const std::string& caption) override { items[item].caption = caption; }
  ItemHandle ItemParent(ItemHandle item) override { return items.count(item) ? items[item].parent : kNoItem; }
  void SelectItem(ItemHandle item) override { selected = item; }
  void ClearList() override { list.clear(); }
  void AppendListEntry(const std::string& text) override { list.push_back(text); }
  int SelectedListIndex() override { return listSelection; }
  void SetFieldText(int id, const std::string& text) override { fields[id] = text; }
  std::string FieldText(int id) override { return fields[id]; }
  void RunWorker(std::function<void()> work) override {
    if (deferWorker) {
      // Queued work runs only when the test takes it from pending and calls it, which lets the
      // test check the state in between.
      pending.push_back(std::move(work));
    } else {
      work();
    }
  }
  // Runs on the calling thread before returning, so with an inline worker its UI updates are done
  // by the time RunWorker returns.
  void RunOnUiThread(const std::function<void()>& call) override { call(); }
  std::filesystem::path ProgramPath() override { return "/opt/korvan/bin/korvan"; }
  void Quit() override { quit = true; }

  // The captions of an item's children, in order.
  std::vector<std::string> Children(ItemHandle parent) {
    std::vector<std::string> captions;
    for (ItemHandle item : order) {
      if (items.count(item) && items[item].parent == parent) captions.push_back(items[item].caption);
    }
    return captions;
  }
  // Looks at direct children only; among equal captions the one inserted first wins, and kNoItem
  // means no match.
  ItemHandle Find(ItemHandle parent, const std::string& caption) {
    for (ItemHandle item : order) {
      if (items[item].parent == parent && items[item].caption == caption) return item;
    }
    return kNoItem;
  }

  std::string title;
  std::map<int, bool> commandEnabled;
  std::vector<std::string> errors;
  std::vector<std::string> infos;
  std::map<ItemHandle, int> toggled;
  Preview preview;
  bool previewHeld = false;
  std::pair<uint64_t, uint64_t> progress;
  struct ExportProgress {
    uint64_t done = 0;
    uint64_t total = 0;
    std::string text;
    // Lets a test compare all three values in one expectation.
    bool operator==(const ExportProgress&) const = default;
  };
  ExportProgress exportProgress;
  std::vector<std::filesystem::path> recent;
  // The captions of an item's children that the filter leaves in view.
  std::vector<std::string> Shown(ItemHandle parent) {
    std::vector<std::string> captions;
    for (ItemHandle item : order) {
      // Tests the item's own flag only: children of a hidden parent are still listed when asked
      // for by that parent.
      if (items.count(item) && items[item].parent == parent && !items[item].hidden) captions.push_back(items[item].caption);
    }
    return captions;
  }
  std::optional<std::filesystem::path> openAnswer;
  std::optional<SaveChoice> saveAnswer;
  std::filesystem::path saveInitial;
  std::vector<std::filesystem::path> opened;
  std::string popupCaption;
  bool popupChooses = true;
  // Stays empty until the dialog is requested, so it also tells whether that happened.
  std::optional<OptionIndexes> optionsShown;
  std::optional<OptionIndexes> optionsAnswer;
  int aboutShown = 0;
  std::map<ItemHandle, Item> items;
  std::vector<ItemHandle> order;
  ItemHandle nextItem = 1;
  ItemHandle selected = kNoItem;
  std::vector<std::string> list;
  // -1 until a test picks a row; ClearList leaves it unchanged.
  int listSelection = -1;
  std::map<int, std::string> fields;
  bool deferWorker = false;
  std::deque<std::function<void()>> pending;
  bool quit = false;
};

}  // namespace korvan::ui
