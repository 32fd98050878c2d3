#include "svg/FramePlayer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "svg/DeviceFonts.h"
#include "svg/FrameSvg.h"
#include "svg/FrameWriter.h"
#include "svg/SvgText.h"
#include "svg/SvgWriter.h"
#include "swf/SwfDocument.h"
#include "swf/TagVisit.h"
#include "swf/Timeline.h"

namespace korvan {
namespace {

// The blend mode that inverts what lies under an object, where the object is. It is drawn as the object
// painted white (keeping its alpha) in CSS's difference mode, which is the same thing.
constexpr uint8_t kInvertBlend = 10;

ColorTransform Whitened(const ColorTransform& color) {
  ColorTransform white;
  white.mult[0] = white.mult[1] = white.mult[2] = 0;
  white.add[0] = white.add[1] = white.add[2] = 255;
  return color.Then(white);
}

// Nothing of what a colour transform paints shows: every colour ends fully transparent.
bool Transparent(const ColorTransform& color) {
  return color.mult[3] <= 0 && color.add[3] <= 0;
}

// A list without any SHOWFRAME (a sprite that ends at its END) shows its tags as one frame, as players do:
// its tags, borrowed, and a SHOWFRAME after them. Any other list is used as it is.
const TagList& AsFrames(const TagList& tags, TagList& closed) {
  if (tags.empty()) return tags;
  for (const TagPtr& tag : tags) {
    if (tag->code == kSHOWFRAME) return tags;
  }
  closed.reserve(tags.size() + 1);
  for (const TagPtr& tag : tags) closed.emplace_back(tag.get(), TagDeleter{false});
  closed.push_back(OwnedTag(std::make_unique<ShowFrameTag>()));
  return closed;
}

// One frame's stage of a tag list, shared by every timeline that shows the list at that frame, and the
// objects of its stage in depth order.
struct FrameStage {
  Stage stage;
  std::vector<const PlacedObject*> objects;
  // For each position, the first object from there on that is painted (not a clip layer); made on first
  // use (see ModelBuilder::EmitStage).
  std::vector<size_t> nextPainted;
  bool paintedKnown = false;
};

// What a tag list holds for every timeline that plays it: its frames, the frame each tag stands in, the
// placements of its last frame (made on first use), and the stages of the frames shown lately, each made
// from the one before it when it is there.
class TimelineInfo {
 public:
  explicit TimelineInfo(const TagList& list) : tags_(list), timeline_(AsFrames(list, closed_)) {}

  uint32_t FrameCount() const { return timeline_.FrameCount(); }

  uint32_t FrameOf(const Tag* tag) {
    if (frameOfTag_.empty()) {
      uint32_t frame = 1;
      for (const TagPtr& t : tags_) {
        frameOfTag_.emplace(t.get(), frame);
        if (t->code == kSHOWFRAME) ++frame;
      }
    }
    const auto found = frameOfTag_.find(tag);
    return found != frameOfTag_.end() ? found->second : 1;
  }

  // The tag that placed the object at depth in the last frame; null when the depth is empty there.
  const Tag* LastPlacement(uint16_t depth) {
    const Stage& last = StageAt(FrameCount())->stage;
    const auto found = last.find(depth);
    return found != last.end() ? found->second.placedBy : nullptr;
  }

  // The stage of frame n (1 to FrameCount()), made from the nearest earlier stage there is: shown, the
  // stage of frame `shownFrame`, or one kept.
  std::shared_ptr<FrameStage> StageAt(uint32_t n, const FrameStage* shown = nullptr,
                                      uint32_t shownFrame = 0) {
    ++clock_;
    if (auto found = stages_.find(n); found != stages_.end()) {
      found->second.used = clock_;
      return found->second.stage;
    }
    auto made = std::make_shared<FrameStage>();
    uint32_t from = 1;
    if (shown != nullptr && shownFrame < n) {
      made->stage = shown->stage;
      from = shownFrame + 1;
    }
    if (auto before = stages_.lower_bound(n); before != stages_.begin() && std::prev(before)->first >= from) {
      --before;
      made->stage = before->second.stage->stage;
      from = before->first + 1;
    }
    for (uint32_t k = from; k <= n; ++k) timeline_.RunFrame(k, made->stage);
    made->objects.reserve(made->stage.size());
    for (const auto& [depth, object] : made->stage) made->objects.push_back(&object);
    if (stages_.size() >= kKeptStages) {
      auto oldest = std::min_element(stages_.begin(), stages_.end(), [](const auto& a, const auto& b) {
        return a.second.used < b.second.used;
      });
      stages_.erase(oldest);
    }
    stages_.emplace(n, Kept{made, clock_});
    return made;
  }

 private:
  // Stages kept for the frames asked for last: the many copies of a sprite share theirs.
  static constexpr size_t kKeptStages = 16;
  struct Kept {
    std::shared_ptr<FrameStage> stage;
    uint64_t used = 0;
  };
  const TagList& tags_;
  TagList closed_;  // see AsFrames; declared before the timeline that borrows it
  Timeline timeline_;
  std::unordered_map<const Tag*, uint32_t> frameOfTag_;
  std::map<uint32_t, Kept> stages_;
  uint64_t clock_ = 0;
};

class PlayedTimeline;

// A character as it plays: a sprite's timeline, or the characters of a button's up state (which play as
// long as the button does).
struct Played {
  std::unique_ptr<PlayedTimeline> timeline;
  std::vector<std::unique_ptr<Played>> records;
};

// One timeline on a stage (the movie's, or a placed sprite's) and the frames it has run.
class PlayedTimeline {
 public:
  // An object of its stage: the frames it has run since it was placed, and how its character plays.
  struct Object {
    uint16_t depth = 0;
    const Tag* placedBy = nullptr;
    uint32_t elapsed = 0;
    std::unique_ptr<Played> played;
  };

  explicit PlayedTimeline(TimelineInfo& info) : info_(info) {}

  // Brings the stage to the frame reached `elapsed` frames after the timeline was placed (looping): the
  // objects of the frame shown before that stay on the stage have run one frame more when elapsed follows
  // it, and any other is placed anew; a frame out of turn is played from an empty stage. An object placed
  // in the first frame that stays to the last lives on when the timeline loops; any other is placed anew
  // each time round.
  void Show(uint32_t elapsed) {
    const uint32_t frames = info_.FrameCount();
    if (shown_ && *shown_ == elapsed) return;
    if (frames == 0) {
      shown_ = elapsed;
      return;
    }
    const auto frame = static_cast<uint32_t>(elapsed % frames + 1);
    const bool next = shown_ && uint64_t{*shown_} + 1 == elapsed;
    stage_ = info_.StageAt(frame, stage_.get(), frame_);
    frame_ = frame;
    std::vector<Object> objects;
    objects.reserve(stage_->objects.size());
    auto before = objects_.begin();
    for (const PlacedObject* placed : stage_->objects) {
      while (before != objects_.end() && before->depth < placed->depth) ++before;
      Object& object = objects.emplace_back();
      object.depth = placed->depth;
      object.placedBy = placed->placedBy;
      const bool same =
          before != objects_.end() && before->depth == placed->depth && before->placedBy == placed->placedBy;
      if (same) object.played = std::move(before->played);
      if (next) {
        object.elapsed = same ? before->elapsed + 1 : 0;
      } else {
        const uint32_t placedIn = std::min(info_.FrameOf(placed->placedBy), frame);
        object.elapsed =
            elapsed >= frames && placedIn == 1 && info_.LastPlacement(placed->depth) == placed->placedBy
                ? elapsed
                : frame - placedIn;
      }
    }
    objects_ = std::move(objects);
    shown_ = elapsed;
  }

  // The stage shown, and its objects' states in the same order; empty before the first Show.
  FrameStage* stage() const { return stage_.get(); }
  std::vector<Object>& objects() { return objects_; }

 private:
  TimelineInfo& info_;
  std::shared_ptr<FrameStage> stage_;
  uint32_t frame_ = 0;  // the frame of stage_
  std::vector<Object> objects_;
  std::optional<uint32_t> shown_;
};

}  // namespace

// What the frames of one document share while they are played: the timelines of its tag lists, its
// characters' lookups, the layouts of its text fields.
struct PlaySession {
  explicit PlaySession(const SwfDocument& document) : doc(document) {}

  TimelineInfo& InfoOf(const TagList& tags) {
    std::unique_ptr<TimelineInfo>& info = infos[&tags];
    if (info == nullptr) info = std::make_unique<TimelineInfo>(tags);
    return *info;
  }
  // The character a placement names. Players also place a character defined with id 0, which the
  // dictionary leaves out (0 there means "no character"): the first one the movie defines.
  const Tag* CharacterOf(uint16_t id) {
    if (id != 0) return doc.dictionary[id];
    if (!characterZero) {
      characterZero = nullptr;
      for (const TagPtr& tag : doc.tags) {
        const bool zero = VisitRecord(*tag, Overloaded{
                                                [](const CharacterTag& c) { return c.characterId == 0; },
                                                [](const Tag&) { return false; },
                                            });
        if (zero && tag->length >= 2 && !tag->malformed) {
          characterZero = tag.get();
          break;
        }
      }
    }
    return *characterZero;
  }
  // The colour transform DEFINEBUTTONCXFORM gives a DEFINEBUTTON, if any.
  const Cxform* ButtonCxformOf(uint16_t buttonId) {
    if (!buttonCxforms) {
      buttonCxforms.emplace();
      for (const TagPtr& tag : doc.tags) {
        if (tag->code != kDEFINEBUTTONCXFORM) continue;
        VisitRecord(*tag,
                    Overloaded{
                        [&](const DefineButtonCxformTag& t) { (*buttonCxforms)[t.buttonId] = &t.cxform; },
                        [](const Tag&) {},
                    });
      }
    }
    auto found = buttonCxforms->find(buttonId);
    return found != buttonCxforms->end() ? found->second : nullptr;
  }

  // The scaling grid DEFINESCALINGGRID gives a character, if any: the last one that names it.
  const Rect* ScalingGridOf(uint16_t id) {
    if (!scalingGrids) {
      scalingGrids.emplace();
      for (const TagPtr& tag : doc.tags) {
        if (tag->code != kDEFINESCALINGGRID || tag->malformed) continue;
        VisitRecord(*tag,
                    Overloaded{
                        [&](const DefineScalingGridTag& t) { (*scalingGrids)[t.CharacterId] = &t.Splitter; },
                        [](const Tag&) {},
                    });
      }
    }
    if (scalingGrids->empty()) return nullptr;
    auto found = scalingGrids->find(id);
    return found != scalingGrids->end() ? found->second : nullptr;
  }

  // What the character a placement names draws as.
  DrawKind KindOf(uint16_t id) {
    if (kinds.empty()) kinds.assign(kDictionarySize, kUnknownKind);
    uint8_t& kind = kinds[id];
    if (kind == kUnknownKind) {
      const Tag* tag = CharacterOf(id);
      kind = static_cast<uint8_t>(tag != nullptr ? DrawKindOf(*tag) : DrawKind::kNone);
    }
    return static_cast<DrawKind>(kind);
  }

  const SwfDocument& doc;
  static constexpr uint8_t kUnknownKind = 0xFF;
  std::vector<uint8_t> kinds;  // by id, looked up on first use
  std::unordered_map<const TagList*, std::unique_ptr<TimelineInfo>> infos;
  std::optional<const Tag*> characterZero;  // see CharacterOf; looked up on first use
  std::optional<std::unordered_map<uint16_t, const Cxform*>> buttonCxforms;
  std::optional<std::unordered_map<uint16_t, const Rect*>> scalingGrids;
  FieldLayouts layouts;
};

namespace {

// Builds the draw items of one frame (or one character) from the timelines as they play, in painting order,
// within the items a frame holds and the nesting of characters.
class ModelBuilder {
 public:
  ModelBuilder(PlaySession& session, FrameModel& model)
      : session_(session), model_(model), items_(model.items) {
    items_.clear();
    model_.colors.assign(1, ColorTransform{});
    model_.extras.clear();
    model_.characterRoot = false;
    model_.leftByNesting = 0;
    model_.filtersCut = 0;
    model_.textsLeftOut = 0;
    model_.bitmapSizes.clear();
  }

  void Timeline(PlayedTimeline& timeline, uint32_t elapsed) {
    DrawItem& root = items_.emplace_back();
    root.kind = DrawKind::kSprite;
    root.entered = true;
    EmitStage(0, timeline, elapsed, Context{});
    items_[0].end = static_cast<uint32_t>(items_.size());
  }

  void Character(uint16_t id, uint32_t elapsed, uint16_t ratio, std::unique_ptr<Played>& played) {
    model_.characterRoot = true;
    DrawItem& root = items_.emplace_back();
    root.character = session_.CharacterOf(id);
    root.kind = session_.KindOf(id);
    root.characterId = id;
    root.ratio = ratio;
    root.elapsed = elapsed;
    Context context;
    context.bounds = true;
    EmitCharacter(0, played, context);
    items_[0].end = static_cast<uint32_t>(items_.size());
  }

 private:
  // What holds an item: the colour transform composed so far, whether it is inside a clip layer's mask,
  // whether it is painted (false inside an object that shows nothing), and whether its bounds are
  // measured (inside a filtered object or one with a background): hidden objects count there too.
  struct Context {
    uint32_t color = 0;  // in FrameModel::colors
    bool mask = false;
    bool drawing = true;
    bool bounds = false;
  };

  uint32_t NewItem(uint32_t parent) {
    DrawItem& item = items_.emplace_back();
    item.parent = parent;
    return static_cast<uint32_t>(items_.size() - 1);
  }
  void Close(uint32_t i) { items_[i].end = static_cast<uint32_t>(items_.size()); }
  bool Full() const { return items_.size() >= kMaxFrameItems; }

  void EmitStage(uint32_t group, PlayedTimeline& timeline, uint32_t elapsed, const Context& context) {
    timeline.Show(elapsed);
    FrameStage* stage = timeline.stage();
    if (stage == nullptr) return;
    const std::vector<const PlacedObject*>& list = stage->objects;
    // A clip layer over no painted object changes nothing and is not kept: runs of clip layers do not
    // nest masks around nothing.
    if (!stage->paintedKnown) {
      stage->nextPainted.assign(list.size() + 1, list.size());
      for (size_t i = list.size(); i-- > 0;) {
        const PlacedObject& object = *list[i];
        const bool painted =
            object.clipDepth == 0 && object.visible && session_.CharacterOf(object.characterId) != nullptr;
        stage->nextPainted[i] = painted ? i : stage->nextPainted[i + 1];
      }
      stage->paintedKnown = true;
    }
    std::vector<PlayedTimeline::Object>& objects = timeline.objects();
    for (size_t i = 0; i < list.size(); ++i) {
      const PlacedObject& object = *list[i];
      if (object.clipDepth != 0) {
        // Bounds leave clip layers out, and so does a drawing where nothing is painted. A clip layer whose
        // character does not exist places nothing and clips nothing.
        if (!context.drawing || session_.CharacterOf(object.characterId) == nullptr) continue;
        const size_t next = stage->nextPainted[i + 1];
        if (next == list.size() || list[next]->depth > object.clipDepth) continue;
      }
      EmitObject(group, object, objects[i], context);
    }
  }

  void EmitObject(uint32_t parent, const PlacedObject& object, PlayedTimeline::Object& played,
                  const Context& context) {
    if (Full()) {
      ++model_.leftByNesting;
      return;
    }
    const uint32_t i = NewItem(parent);
    {
      DrawItem& item = items_[i];
      item.character = session_.CharacterOf(object.characterId);
      item.kind = session_.KindOf(object.characterId);
      item.characterId = object.characterId;
      item.depth = object.depth;
      item.clipDepth = object.clipDepth;
      item.ratio = object.ratio;
      item.blendMode = object.blendMode;
      item.visible = object.visible;
      item.matrix = object.matrix;
      item.elapsed = played.elapsed;
      if (object.filtersFrom != nullptr) item.filters = &object.filtersFrom->filters;
      item.hasBackground = object.backgroundColor.has_value();
      if (object.backgroundColor) item.background = *object.backgroundColor;
      item.mask = context.mask || object.clipDepth != 0;
    }
    if (items_[i].kind == DrawKind::kSprite || items_[i].kind == DrawKind::kShape) {
      if (const Rect* grid = session_.ScalingGridOf(object.characterId))
        model_.ExtraFor(items_[i]).scalingGrid = *grid;
    }
    if (!object.visible) {
      Close(i);
      return;
    }
    DrawItem& item = items_[i];
    Context inner = context;
    inner.mask = item.mask;
    if (item.mask) {
      inner.color = 0;
    } else if (object.cxform || object.blendMode == kInvertBlend) {
      ColorTransform color = model_.colors[context.color];
      if (object.cxform) color = ColorTransform::From(*object.cxform).Then(color);
      item.shown = !Transparent(color);
      if (object.blendMode == kInvertBlend) color = Whitened(color);
      inner.color = AddColor(color);
    } else {
      item.shown = !Transparent(model_.colors[context.color]);
    }
    item.color = inner.color;
    inner.drawing = context.drawing && item.shown;
    inner.bounds =
        context.bounds || (item.shown && !item.mask && (item.hasBackground || !item.Filters().empty()));
    if (inner.drawing || inner.bounds) {
      if (inner.drawing) pendingName_ = object.name;
      EmitCharacter(i, played.played, inner);
      if (inner.drawing) pendingName_.clear();
    }
    Close(i);
  }

  uint32_t AddColor(const ColorTransform& color) {
    model_.colors.push_back(color);
    return static_cast<uint32_t>(model_.colors.size() - 1);
  }

  void EmitCharacter(uint32_t i, std::unique_ptr<Played>& played, const Context& context) {
    const Tag* tag = items_[i].character;
    if (tag == nullptr) return;
    const uint16_t id = items_[i].characterId;
    if (stack_.size() >= kMaxNesting || Full()) {
      ++model_.leftByNesting;
      return;
    }
    if (std::find(stack_.begin(), stack_.end(), id) != stack_.end()) return;
    items_[i].entered = true;
    stack_.push_back(id);
    switch (items_[i].kind) {
      case DrawKind::kSprite: {
        const auto& sprite = static_cast<const DefineSpriteTag&>(*tag);
        if (played == nullptr) played = std::make_unique<Played>();
        if (played->timeline == nullptr) {
          played->timeline = std::make_unique<PlayedTimeline>(session_.InfoOf(sprite.spriteTags));
        }
        if (context.drawing) {
          names_.push_back(pendingName_);
          pendingName_.clear();
        }
        EmitStage(i, *played->timeline, items_[i].elapsed, context);
        if (context.drawing) names_.pop_back();
        break;
      }
      case DrawKind::kButton:
        EmitButton(i, *tag, played, context);
        break;
      case DrawKind::kEditText:
        if (context.drawing) {
          // A field bound to a variable of the same name as the field itself shows the field: its target
          // path.
          const auto& edit = static_cast<const DefineEditTextTag&>(*tag);
          if (!edit.VariableName.empty() && edit.VariableName == pendingName_ &&
              std::find(names_.begin(), names_.end(), std::string()) == names_.end()) {
            std::string path;
            for (const std::string& name : names_) path += name + ".";
            model_.ExtraFor(items_[i]).shownText = path + pendingName_;
          }
          pendingName_.clear();
        }
        break;
      default:
        break;
    }
    stack_.pop_back();
  }

  // A button shows the characters of its up state, in depth order, each with its record's transform and,
  // in a DEFINEBUTTON2, its own colour transform (a DEFINEBUTTON takes the one DEFINEBUTTONCXFORM gives).
  void EmitButton(uint32_t i, const Tag& tag, std::unique_ptr<Played>& played, const Context& context) {
    const std::vector<ButtonRecord>* records = nullptr;
    std::optional<ColorTransform> buttonColor;
    if (tag.code == kDEFINEBUTTON) {
      records = &static_cast<const DefineButtonTag&>(tag).buttonRecords;
      const Cxform* cxform = session_.ButtonCxformOf(items_[i].characterId);
      buttonColor = cxform != nullptr ? ColorTransform::From(*cxform) : ColorTransform{};
    } else {
      records = &static_cast<const DefineButton2Tag&>(tag).buttonRecords;
    }
    std::vector<const ButtonRecord*> up;
    for (const ButtonRecord& record : *records) {
      if (record.stateUp) up.push_back(&record);
    }
    std::stable_sort(up.begin(), up.end(),
                     [](const ButtonRecord* a, const ButtonRecord* b) { return a->depth < b->depth; });
    if (played == nullptr) played = std::make_unique<Played>();
    played->records.resize(up.size());
    for (size_t k = 0; k < up.size(); ++k) {
      const ButtonRecord& record = *up[k];
      if (Full()) {
        ++model_.leftByNesting;
        return;
      }
      const uint32_t r = NewItem(i);
      DrawItem& item = items_[r];
      item.character = session_.CharacterOf(record.characterId);
      item.kind = session_.KindOf(record.characterId);
      item.characterId = record.characterId;
      item.depth = record.depth;
      item.matrix = record.matrix;
      item.buttonRecord = true;
      item.filters = &record.filters;
      item.blendMode = record.blendMode;
      item.elapsed = items_[i].elapsed;
      item.mask = context.mask;
      if (item.kind == DrawKind::kSprite || item.kind == DrawKind::kShape) {
        if (const Rect* grid = session_.ScalingGridOf(record.characterId))
          model_.ExtraFor(items_[r]).scalingGrid = *grid;
      }
      Context inner = context;
      if (!item.mask) {
        ColorTransform color = (buttonColor ? *buttonColor : ColorTransform::From(record.cxform))
                                   .Then(model_.colors[context.color]);
        item.shown = !Transparent(color);
        if (record.blendMode == kInvertBlend) color = Whitened(color);
        inner.color = AddColor(color);
      }
      items_[r].color = inner.color;
      inner.drawing = context.drawing && items_[r].shown;
      inner.bounds = context.bounds || (items_[r].shown && !items_[r].mask && !items_[r].Filters().empty());
      if (inner.drawing || inner.bounds) EmitCharacter(r, played->records[k], inner);
      Close(r);
    }
  }

  PlaySession& session_;
  FrameModel& model_;
  std::vector<DrawItem>& items_;
  std::vector<uint16_t> stack_;
  // The instance names of the sprites being drawn, outermost first ("" for one without a name), and the
  // name of the object whose character is being drawn.
  std::vector<std::string> names_{"_level0"};
  std::string pendingName_;
};

}  // namespace

struct FramePlayer::State {
  State(const SwfDocument& document, uint16_t id)
      : session(document), timelineId(id), tags(document.TagListOf(id)) {
    if (tags != nullptr) root = std::make_unique<PlayedTimeline>(session.InfoOf(*tags));
  }
  PlaySession session;
  uint16_t timelineId;
  const TagList* tags;
  std::unique_ptr<PlayedTimeline> root;
  FrameModel model;
};

FramePlayer::FramePlayer(const SwfDocument& doc, uint16_t timelineId)
    : state_(std::make_unique<State>(doc, timelineId)) {}
FramePlayer::~FramePlayer() = default;

bool FramePlayer::Valid() const {
  return state_->tags != nullptr;
}

uint32_t FramePlayer::FrameCount() const {
  return Valid() ? state_->session.InfoOf(*state_->tags).FrameCount() : 0;
}

const FrameModel& FramePlayer::Model(uint32_t n) {
  FrameModel& model = state_->model;
  ModelBuilder builder(state_->session, model);
  if (state_->root != nullptr) builder.Timeline(*state_->root, n > 0 ? n - 1 : 0);
  return model;
}

bool FramePlayer::WriteFrame(uint32_t n, std::string& out, double scale, DrawingReport* report) {
  if (!Valid()) return false;
  Model(n);
  DocumentOptions options;
  // The movie's frames show its background; a sprite's stand on a transparent stage.
  options.background = state_->timelineId == 0;
  options.scale = scale;
  WriteModelDocument(state_->session.doc, state_->model, StageBox(state_->session.doc), options,
                     state_->session.layouts, out, report);
  return true;
}

bool WriteFrameRange(const SwfDocument& doc, uint16_t timelineId, uint32_t first, uint32_t last, double scale,
                     const std::function<bool(uint32_t, const std::string&, const DrawingReport&)>& each) {
  FramePlayer player(doc, timelineId);
  if (!player.Valid()) return false;
  std::string svg;
  for (uint32_t n = first; n <= last; ++n) {
    DrawingReport report;
    player.WriteFrame(n, svg, scale, &report);
    if (!each(n, svg, report) || n == UINT32_MAX) break;
  }
  return true;
}

void BuildCharacterModel(const SwfDocument& doc, uint16_t id, uint32_t elapsed, uint16_t ratio,
                         FrameModel& model) {
  PlaySession session(doc);
  std::unique_ptr<Played> played;
  ModelBuilder(session, model).Character(id, elapsed, ratio, played);
}

}  // namespace korvan
