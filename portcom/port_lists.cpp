// The port entry and LST entry lists, and the helpers the message handlers
// share.
#include "portcom/port_service_internal.h"

#include <cctype>

namespace trsm::portcom {

// The view stops at the first NUL, or at the end of the item when it has none, so an unterminated
// item still gives a bounded string.
std::string_view MessageParts::ItemText() const {
  const char* text = reinterpret_cast<const char*>(item.data());
  size_t length = 0;
  while (length < item.size() && text[length] != '\0') ++length;
  return std::string_view(text, length);
}

// Gives nullopt when the record does not decode or a name would not fit with its NUL in its fixed
// buffer (size >= limit). The command is checked with >, so it may fill kMaxRequestBytes exactly.
std::optional<MessageParts> TakeApart(std::span<const uint8_t> message, bool with_request) {
  auto record = trsm::mailslot::DecodeRecord(message);
  if (!record || record->driver.size() >= kNameBytes || record->port.size() >= kPortNameBytes) return std::nullopt;
  MessageParts parts;
  parts.type = record->type;
  CopyName(parts.driver, record->driver);
  CopyName(parts.port, record->port);
  parts.item = record->item;
  if (with_request) {
    parts.request = trsm::mailslot::DecodeRequestBlock(record->item);
    if (!parts.request || parts.request->printer_name.size() >= kPortNameBytes ||
        parts.request->short_name.size() >= kModelNameBytes || parts.request->command.size() > kMaxRequestBytes)
      return std::nullopt;
  }
  return parts;
}

// The result lock keeps a running worker from parsing a reply into the table while it is being
// read. A channel without a lock is read directly.
size_t RebuildText(const PortChannel& channel, std::span<char> out) {
  ResultLock lock(channel);
  return BuildStatusText(channel.table, out);
}

// Needs at least ten characters: "TRUSBPRN" in any case, then two digits. "trusbprn01x" matches,
// while "TRUSBPRN1" is too short.
bool IsUsbPortName(const char* port) {
  const size_t length = std::strlen(port);
  return length > 9 && trsm::platform::EqualsIgnoreCase(std::string_view(port, 8), "TRUSBPRN") &&
         std::isdigit(static_cast<unsigned char>(port[8])) && std::isdigit(static_cast<unsigned char>(port[9]));
}

// Only a running, unpaused worker is paused and remembered. A worker that is already paused stays
// paused after this scope ends.
QuietPort::QuietPort(PortEntry* entry) {
  if (entry && entry->running && !entry->paused) {
    PauseWorker(*entry);
    entry_ = entry;
  }
}

QuietPort::~QuietPort() {
  if (entry_) ResumeWorker(*entry_);
}

PortService::PortService(StatusRegistry& registry, HWND window) : registry_(registry), window_(window) {}

PortService::~PortService() {
  // Each worker is stopped before its entry is deleted, because the worker thread uses the entry
  // and its cycle lock. DeletePort unlinks the head, so the loop ends.
  while (ports_) {
    StopWorker(*ports_);
    DeletePort(ports_);
  }
  while (lst_entries_) DeleteLst(lst_entries_);
}

PortEntry* PortService::FindPort(const char* port) {
  for (PortEntry* entry = ports_; entry; entry = entry->next)
    if (trsm::platform::EqualsIgnoreCase(entry->port, port)) return entry;
  return nullptr;
}

// New entries go at the head of the list. The channel's result lock points into the entry, so it
// stays valid for the entry's life.
PortEntry* PortService::FindOrCreatePort(const char* port) {
  if (PortEntry* entry = FindPort(port)) return entry;
  auto* entry = new PortEntry;
  CopyName(entry->port, port);
  entry->service = this;
  InitializeCriticalSection(&entry->cycle_lock);
  InitializeCriticalSection(&entry->result_lock);
  entry->channel.result_lock = &entry->result_lock;
  entry->next = ports_;
  ports_ = entry;
  return entry;
}

void PortService::DeletePort(PortEntry* entry) {
  for (PortEntry** link = &ports_; *link; link = &(*link)->next) {
    if (*link == entry) {
      *link = entry->next;
      break;
    }
  }
  // The entry is freed even when it was not found in the list. Its worker must already be stopped,
  // since the worker enters these sections.
  DeleteCriticalSection(&entry->cycle_lock);
  DeleteCriticalSection(&entry->result_lock);
  delete entry;
}

// Printer names are compared with case here, unlike port names in FindPort.
LstEntry* PortService::FindLst(const char* printer) {
  for (LstEntry* entry = lst_entries_; entry; entry = entry->next)
    if (std::strcmp(entry->printer, printer) == 0) return entry;
  return nullptr;
}

LstEntry* PortService::CreateLst(const char* printer) {
  auto* entry = new LstEntry;
  CopyName(entry->printer, printer);
  entry->next = lst_entries_;
  lst_entries_ = entry;
  return entry;
}

void PortService::DeleteLst(LstEntry* entry) {
  for (LstEntry** link = &lst_entries_; *link; link = &(*link)->next) {
    if (*link == entry) {
      *link = entry->next;
      break;
    }
  }
  delete entry;
}

size_t PortService::port_count() const {
  size_t count = 0;
  for (const PortEntry* entry = ports_; entry; entry = entry->next) ++count;
  return count;
}

size_t PortService::lst_count() const {
  size_t count = 0;
  for (const LstEntry* entry = lst_entries_; entry; entry = entry->next) ++count;
  return count;
}

// The port is matched without case and the driver exactly. When this is true, a stopping worker
// skips its closing command.
bool PortService::LstUses(const char* port, const char* driver) const {
  for (const LstEntry* entry = lst_entries_; entry; entry = entry->next)
    if (trsm::platform::EqualsIgnoreCase(entry->port, port) && std::strcmp(entry->driver, driver) == 0) return true;
  return false;
}

void PortService::RequestSelfCloseWhenIdle() {
  // The post is sent only when there are no port entries, no LST is attached and a window exists.
  if (!ports_ && !lst_attached_ && window_) PostMessageA(window_, kMsgSelfCloseRequest, 0, 0);
}

}  // namespace trsm::portcom
