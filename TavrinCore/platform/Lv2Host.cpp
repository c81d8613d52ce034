#include "TavrinCore/platform/Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace tavrin::lv2 {

namespace {

// The host library is not thread-safe: every use of the world goes through
// this lock (never taken on the audio thread).
std::mutex& worldLock() {
  static std::mutex m;
  return m;
}

std::string& searchPath() {
  static std::string path = systemSearchPath();
  return path;
}

struct World {
  LilvWorld* world = nullptr;
  std::string path;
};

// Replaced worlds stay alive until the process ends: instances made from
// them still point into them.
struct Worlds {
  std::vector<World> all;
  ~Worlds() {
    for (auto& w : all) lilv_world_free(w.world);
  }
};

std::vector<World>& worlds() {
  static Worlds worlds;
  return worlds.all;
}

// Caller holds worldLock.
LilvWorld* world() {
  auto& all = worlds();
  if (all.empty() || all.back().path != searchPath()) {
    LilvWorld* w = lilv_world_new();
    LilvNode* path = lilv_new_string(w, searchPath().c_str());
    lilv_world_set_option(w, LILV_OPTION_LV2_PATH, path);
    lilv_node_free(path);
    lilv_world_load_all(w);
    all.push_back({w, searchPath()});
  }
  return all.back().world;
}

// URIDs for the whole process: plug-ins keep the numbers they were given.
struct UridMap {
  std::mutex lock;
  std::unordered_map<std::string, LV2_URID> ids;
  std::vector<std::string> uris{""};
  LV2_URID map(const char* uri) {
    std::lock_guard<std::mutex> g(lock);
    auto [it, inserted] = ids.try_emplace(uri, static_cast<LV2_URID>(uris.size()));
    if (inserted) uris.emplace_back(uri);
    return it->second;
  }
  const char* unmap(LV2_URID id) {
    std::lock_guard<std::mutex> g(lock);
    return id < uris.size() && id > 0 ? uris[id].c_str() : nullptr;
  }
};

UridMap& urids() {
  static UridMap* m = new UridMap;  // outlives plug-ins unloaded at exit
  return *m;
}

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
  return urids().map(uri);
}
const char* unmapUri(LV2_URID_Unmap_Handle, LV2_URID id) {
  return urids().unmap(id);
}

// Paths in a plug-in's state are kept as the plug-in gave them.
char* abstractPath(LV2_State_Map_Path_Handle, const char* path) {
  return strdup(path);
}
char* absolutePath(LV2_State_Map_Path_Handle, const char* path) {
  return strdup(path);
}
void freePath(LV2_State_Free_Path_Handle, char* path) {
  free(path);
}

std::string text(const LilvNode* node) {
  if (!node) return {};
  const char* s = lilv_node_as_string(node);
  return s ? s : "";
}

struct Nodes {
  LilvNode* audio;
  LilvNode* control;
  LilvNode* input;
  LilvNode* output;
  LilvNode* atom;
  LilvNode* midiEvent;
  LilvNode* instrument;
  LilvNode* inPlaceBroken;
  explicit Nodes(LilvWorld* w)
      : audio(lilv_new_uri(w, LV2_CORE__AudioPort)),
        control(lilv_new_uri(w, LV2_CORE__ControlPort)),
        input(lilv_new_uri(w, LV2_CORE__InputPort)),
        output(lilv_new_uri(w, LV2_CORE__OutputPort)),
        atom(lilv_new_uri(w, LV2_ATOM__AtomPort)),
        midiEvent(lilv_new_uri(w, LV2_MIDI__MidiEvent)),
        instrument(lilv_new_uri(w, LV2_CORE__InstrumentPlugin)),
        inPlaceBroken(lilv_new_uri(w, LV2_CORE__inPlaceBroken)) {}
  ~Nodes() {
    for (LilvNode* n : {audio, control, input, output, atom, midiEvent, instrument, inPlaceBroken})
      lilv_node_free(n);
  }
  Nodes(const Nodes&) = delete;
  Nodes& operator=(const Nodes&) = delete;
};

PluginInfo describe(const LilvPlugin* p, const Nodes& n) {
  PluginInfo info;
  info.uri = text(lilv_plugin_get_uri(p));
  LilvNode* name = lilv_plugin_get_name(p);
  info.name = text(name);
  lilv_node_free(name);
  LilvNode* author = lilv_plugin_get_author_name(p);
  info.maintainer = text(author);
  lilv_node_free(author);
  const LilvPluginClass* cls = lilv_plugin_get_class(p);
  info.className = text(lilv_plugin_class_get_label(cls));
  info.instrument = lilv_node_equals(lilv_plugin_class_get_uri(cls), n.instrument);
  const uint32_t ports = lilv_plugin_get_num_ports(p);
  for (uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
    const bool in = lilv_port_is_a(p, port, n.input);
    if (lilv_port_is_a(p, port, n.audio)) {
      (in ? info.audioInputs : info.audioOutputs) += 1;
    } else if (in && lilv_port_is_a(p, port, n.atom) &&
               lilv_port_supports_event(p, port, n.midiEvent)) {
      info.eventInput = true;
    }
  }
  LilvUIs* uis = lilv_plugin_get_uis(p);
  info.hasUI = uis && lilv_uis_size(uis) > 0;
  if (uis) lilv_uis_free(uis);
  info.reportsLatency = lilv_plugin_has_latency(p);
  return info;
}

constexpr size_t kAtomCapacity = 8192;

// Built-in effects, after the installed ones. Caller holds worldLock.
std::vector<BuiltInPlugin>& builtIns() {
  static std::vector<BuiltInPlugin> all;
  return all;
}

const BuiltInPlugin* findBuiltIn(const std::string& uri) {
  for (const auto& b : builtIns())
    if (b.info.uri == uri) return &b;
  return nullptr;
}

// One descriptor serves every built-in effect: its handle is the effect, so
// the run shim reaches it exactly as it reaches an installed plug-in.
// Instances are made by the host directly, never through `instantiate`.
LV2_Handle builtInInstantiate(const LV2_Descriptor*, double, const char*,
                              const LV2_Feature* const*) {
  return nullptr;
}
void builtInConnect(LV2_Handle handle, uint32_t port, void* data) {
  static_cast<BuiltInEffect*>(handle)->connect(port, static_cast<float*>(data));
}
void builtInActivate(LV2_Handle handle) {
  static_cast<BuiltInEffect*>(handle)->activate();
}
void builtInRun(LV2_Handle handle, uint32_t frames) {
  static_cast<BuiltInEffect*>(handle)->run(frames);
}
void builtInDeactivate(LV2_Handle) {}
void builtInCleanup(LV2_Handle handle) {
  delete static_cast<BuiltInEffect*>(handle);
}
const void* builtInExtension(const char*) {
  return nullptr;
}
const LV2_Descriptor builtInDescriptor = {
    "urn:tavrin:built-in", builtInInstantiate, builtInConnect,  builtInActivate, builtInRun,
    builtInDeactivate,     builtInCleanup,     builtInExtension};

}  // namespace

void addBuiltIn(BuiltInPlugin plugin) {
  plugin.info.audioInputs = 0;
  plugin.info.audioOutputs = 0;
  for (const auto& port : plugin.ports) {
    if (port.kind == BuiltInPort::Kind::audioIn) ++plugin.info.audioInputs;
    if (port.kind == BuiltInPort::Kind::audioOut) ++plugin.info.audioOutputs;
  }
  std::lock_guard<std::mutex> g(worldLock());
  auto& all = builtIns();
  for (auto& b : all)
    if (b.info.uri == plugin.info.uri) {
      b = std::move(plugin);
      return;
    }
  all.push_back(std::move(plugin));
}

std::string systemSearchPath() {
  std::string path;
  if (const char* home = std::getenv("HOME"); home && *home) path = std::string(home) + "/.lv2:";
  return path + "/usr/local/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2";
}

void setSearchPath(std::string path) {
  std::lock_guard<std::mutex> g(worldLock());
  searchPath() = std::move(path);
}

std::vector<PluginInfo> plugins() {
  std::lock_guard<std::mutex> g(worldLock());
  LilvWorld* w = world();
  const Nodes nodes(w);
  std::vector<PluginInfo> out;
  const LilvPlugins* all = lilv_world_get_all_plugins(w);
  LILV_FOREACH(plugins, it, all) out.push_back(describe(lilv_plugins_get(all, it), nodes));
  for (const auto& b : builtIns()) out.push_back(b.info);
  return out;
}

std::optional<PluginInfo> plugin(const std::string& uri) {
  std::lock_guard<std::mutex> g(worldLock());
  if (const BuiltInPlugin* b = findBuiltIn(uri)) return b->info;
  LilvWorld* w = world();
  const Nodes nodes(w);
  LilvNode* node = lilv_new_uri(w, uri.c_str());
  const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w), node);
  lilv_node_free(node);
  if (!p) return std::nullopt;
  return describe(p, nodes);
}

struct Instance::Impl {
  LilvInstance* instance = nullptr;  // null for a built-in effect
  const LV2_Descriptor* descriptor = nullptr;
  LV2_Handle handle = nullptr;
  LV2_URID_Map map{nullptr, mapUri};
  LV2_URID_Unmap unmap{nullptr, unmapUri};
  LV2_State_Map_Path mapPath{nullptr, abstractPath, absolutePath};
  LV2_State_Free_Path freePathFeature{nullptr, freePath};
  int32_t maxBlock = 0;
  float rate = 0.0f;
  LV2_Options_Option options[3] = {};
  LV2_Feature mapFeature{LV2_URID__map, &map};
  LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
  LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
  LV2_Feature boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr};
  LV2_Feature mapPathFeature{LV2_STATE__mapPath, &mapPath};
  LV2_Feature freePathFeat{LV2_STATE__freePath, &freePathFeature};
  const LV2_Feature* features[7] = {&mapFeature,     &unmapFeature,   &optionsFeature,
                                    &boundedFeature, &mapPathFeature, &freePathFeat,
                                    nullptr};
  // Atom ports: input sequences stay empty, outputs are reset every run.
  std::vector<std::unique_ptr<uint64_t[]>> atomBuffers;
  std::vector<LV2_Atom*> atomOutputs;
  std::vector<std::unique_ptr<float[]>> otherBuffers;
  LV2_URID sequenceType = 0;
  LV2_URID chunkType = 0;
  bool active = false;
};

std::unique_ptr<Instance> Instance::create(const std::string& uri, double sampleRate,
                                           uint32_t maxBlock) {
  std::unique_ptr<Instance> self(new Instance);
  self->impl_ = std::make_unique<Impl>();
  Impl& im = *self->impl_;
  im.maxBlock = static_cast<int32_t>(maxBlock);
  im.rate = static_cast<float>(sampleRate);
  const LV2_URID intType = urids().map(LV2_ATOM__Int);
  const LV2_URID floatType = urids().map(LV2_ATOM__Float);
  im.options[0] = {LV2_OPTIONS_INSTANCE, 0,       urids().map(LV2_BUF_SIZE__maxBlockLength),
                   sizeof(int32_t),      intType, &im.maxBlock};
  im.options[1] = {LV2_OPTIONS_INSTANCE, 0,         urids().map(LV2_PARAMETERS__sampleRate),
                   sizeof(float),        floatType, &im.rate};
  im.options[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
  im.sequenceType = urids().map(LV2_ATOM__Sequence);
  im.chunkType = urids().map(LV2_ATOM__Chunk);

  std::unique_lock<std::mutex> g(worldLock());
  if (const BuiltInPlugin* own = findBuiltIn(uri)) {
    const BuiltInPlugin plugin = *own;
    g.unlock();
    return createBuiltIn(std::move(self), plugin, sampleRate);
  }
  LilvWorld* w = world();
  const Nodes nodes(w);
  LilvNode* node = lilv_new_uri(w, uri.c_str());
  const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(w), node);
  lilv_node_free(node);
  if (!p) throw std::runtime_error("not found");
  im.instance = lilv_plugin_instantiate(p, sampleRate, im.features);
  if (!im.instance) throw std::runtime_error("the plug-in refused to start");
  im.descriptor = lilv_instance_get_descriptor(im.instance);
  im.handle = lilv_instance_get_handle(im.instance);
  self->inPlaceBroken_ = lilv_plugin_has_feature(p, nodes.inPlaceBroken);

  const uint32_t ports = lilv_plugin_get_num_ports(p);
  self->controlValues_.assign(ports, 0.0f);
  std::vector<float> mins(ports), maxs(ports), defs(ports);
  lilv_plugin_get_port_ranges_float(p, mins.data(), maxs.data(), defs.data());
  int ins = 0;
  int outs = 0;
  for (uint32_t i = 0; i < ports; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
    const bool in = lilv_port_is_a(p, port, nodes.input);
    if (lilv_port_is_a(p, port, nodes.audio)) {
      if (in && ins < 2) self->audioIn_[ins] = i;
      if (!in && outs < 2) self->audioOut_[outs] = i;
      (in ? ins : outs) += 1;
      continue;  // connected by the run shim
    }
    if (lilv_port_is_a(p, port, nodes.control)) {
      float value = std::isnan(defs[i]) ? (std::isnan(mins[i]) ? 0.0f : mins[i]) : defs[i];
      self->controlValues_[i] = value;
      if (in) {
        ControlPort c;
        c.index = i;
        c.symbol = text(lilv_port_get_symbol(p, port));
        c.defaultValue = value;
        c.minimum = std::isnan(mins[i]) ? value : mins[i];
        c.maximum = std::isnan(maxs[i]) ? value : maxs[i];
        self->controls_.push_back(std::move(c));
      }
      lilv_instance_connect_port(im.instance, i, &self->controlValues_[i]);
      continue;
    }
    if (lilv_port_is_a(p, port, nodes.atom)) {
      auto buffer = std::make_unique<uint64_t[]>(kAtomCapacity / sizeof(uint64_t));
      auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(buffer.get());
      if (in) {
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->atom.type = im.sequenceType;
      } else {
        im.atomOutputs.push_back(&seq->atom);
      }
      lilv_instance_connect_port(im.instance, i, buffer.get());
      im.atomBuffers.push_back(std::move(buffer));
      continue;
    }
    // CV and unknown ports get a silent buffer of their own.
    auto buffer = std::make_unique<float[]>(maxBlock);
    lilv_instance_connect_port(im.instance, i, buffer.get());
    im.otherBuffers.push_back(std::move(buffer));
  }
  if (lilv_plugin_has_latency(p)) self->latencyPort_ = lilv_plugin_get_latency_port_index(p);
  self->prepareRun();
  return self;
}

std::unique_ptr<Instance> Instance::createBuiltIn(std::unique_ptr<Instance> self,
                                                  const BuiltInPlugin& plugin, double sampleRate) {
  Impl& im = *self->impl_;
  std::unique_ptr<BuiltInEffect> effect = plugin.make ? plugin.make(sampleRate) : nullptr;
  if (!effect) throw std::runtime_error("the plug-in refused to start");
  im.descriptor = &builtInDescriptor;
  im.handle = effect.release();
  self->controlValues_.assign(plugin.ports.size(), 0.0f);
  int ins = 0;
  int outs = 0;
  for (uint32_t i = 0; i < plugin.ports.size(); ++i) {
    const BuiltInPort& port = plugin.ports[i];
    switch (port.kind) {
      case BuiltInPort::Kind::audioIn:
        if (ins < 2) self->audioIn_[ins] = i;
        ++ins;
        break;
      case BuiltInPort::Kind::audioOut:
        if (outs < 2) self->audioOut_[outs] = i;
        ++outs;
        break;
      case BuiltInPort::Kind::controlIn:
        self->controlValues_[i] = port.defaultValue;
        self->controls_.push_back({i, port.symbol, port.defaultValue, port.minimum, port.maximum});
        im.descriptor->connect_port(im.handle, i, &self->controlValues_[i]);
        break;
    }
  }
  return self;
}

Instance::~Instance() {
  if (!impl_ || !impl_->handle) return;
  std::lock_guard<std::mutex> g(worldLock());
  if (impl_->active && impl_->descriptor->deactivate) impl_->descriptor->deactivate(impl_->handle);
  if (impl_->instance)
    lilv_instance_free(impl_->instance);
  else
    impl_->descriptor->cleanup(impl_->handle);
}

const void* Instance::runDescriptor() const {
  return impl_->descriptor;
}
void* Instance::runHandle() const {
  return impl_->handle;
}

double Instance::reportedLatency() const {
  if (latencyPort_ < 0) return 0.0;
  return controlValues_[static_cast<size_t>(latencyPort_)];
}

void Instance::prepareRun() noexcept {
  for (LV2_Atom* atom : impl_->atomOutputs) {
    atom->size = kAtomCapacity - sizeof(LV2_Atom);
    atom->type = impl_->chunkType;
  }
}

void Instance::activate() {
  if (impl_->active) return;
  if (impl_->descriptor->activate) impl_->descriptor->activate(impl_->handle);
  impl_->active = true;
}

void Instance::deactivate() {
  if (!impl_->active) return;
  if (impl_->descriptor->deactivate) impl_->descriptor->deactivate(impl_->handle);
  impl_->active = false;
}

void Instance::runSilent(uint32_t frames) {
  std::vector<float> in(frames * 2, 0.0f);
  std::vector<float> out(frames * 2, 0.0f);
  const LV2_Descriptor* d = impl_->descriptor;
  d->connect_port(impl_->handle, audioIn_[0], in.data());
  d->connect_port(impl_->handle, audioIn_[1], in.data() + frames);
  d->connect_port(impl_->handle, audioOut_[0], out.data());
  d->connect_port(impl_->handle, audioOut_[1], out.data() + frames);
  prepareRun();
  d->run(impl_->handle, frames);
}

namespace {

struct SaveContext {
  std::vector<StateValue>* out;
};

LV2_State_Status storeValue(LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                            uint32_t type, uint32_t flags) {
  auto* ctx = static_cast<SaveContext*>(handle);
  const char* k = urids().unmap(key);
  const char* t = urids().unmap(type);
  if (!k || !t) return LV2_STATE_ERR_UNKNOWN;
  ctx->out->push_back({k, t, flags, std::string(static_cast<const char*>(value), size)});
  return LV2_STATE_SUCCESS;
}

struct RestoreContext {
  const std::vector<StateValue>* values;
};

const void* retrieveValue(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                          uint32_t* flags) {
  auto* ctx = static_cast<RestoreContext*>(handle);
  const char* k = urids().unmap(key);
  if (!k) return nullptr;
  for (const auto& v : *ctx->values) {
    if (v.key != k) continue;
    *size = v.value.size();
    *type = urids().map(v.type.c_str());
    *flags = v.flags;
    return v.value.data();
  }
  return nullptr;
}

const LV2_State_Interface* stateInterface(const LV2_Descriptor* d) {
  return d->extension_data
             ? static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface))
             : nullptr;
}

}  // namespace

std::vector<StateValue> Instance::saveState() {
  std::vector<StateValue> out;
  const auto* iface = stateInterface(impl_->descriptor);
  if (!iface || !iface->save) return out;
  SaveContext ctx{&out};
  const LV2_Feature* features[] = {&impl_->mapPathFeature, &impl_->freePathFeat, nullptr};
  iface->save(impl_->handle, storeValue, &ctx, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
  return out;
}

bool Instance::restoreState(const std::vector<StateValue>& values) {
  const auto* iface = stateInterface(impl_->descriptor);
  if (!iface || !iface->restore) return false;
  RestoreContext ctx{&values};
  const LV2_Feature* features[] = {&impl_->mapPathFeature, &impl_->freePathFeat, nullptr};
  return iface->restore(impl_->handle, retrieveValue, &ctx,
                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features) == LV2_STATE_SUCCESS;
}

}  // namespace tavrin::lv2
