// The window messages by which the analysis reports to the status
// monitor's main window. The indicator messages are declared with the
// classification; the rest are here.
#pragma once

#include <classification/classification.h>

#include <cstdint>

namespace trsm::statcore {

constexpr uint32_t SCM_ADD_PRINTER = 1026;
constexpr uint32_t SCM_SELECT_PRINTER = 1027;
constexpr uint32_t SCM_PRINTER_NAME = 1028;
constexpr uint32_t SCM_PORT_COMMENT = 1029;
constexpr uint32_t SCM_SHOW_WINDOW = 1031;
constexpr uint32_t SCM_STATUS = 1032;
constexpr uint32_t SCM_STATUS_DETAIL = 1033;
constexpr uint32_t SCM_PROGRESS = 1034;
constexpr uint32_t SCM_NO_PORTS = 1038;
constexpr uint32_t SCM_SEND_LANGMON_DATA = 1039;
constexpr uint32_t SCM_SEND_REQUEST = 1040;
constexpr uint32_t SCM_LANGMON_EVENT = 1041;
constexpr uint32_t SCM_DRIVER_NOTIFY = 1042;
constexpr uint32_t SCM_REMOVE_PRINTER = 1043;
constexpr uint32_t SCM_CANCEL_LOCK = 1044;
constexpr uint32_t SCM_PORT_ACTIVE = 1045;
constexpr uint32_t SCM_PROGRESS_MODE = 1046;
constexpr uint32_t SCM_DIALOG_OPTION = 1047;
constexpr uint32_t SCM_DIALOG_OPEN = 1048;
constexpr uint32_t SCM_CIL = 1049;
constexpr uint32_t SCM_DSC_CODE = 1050;
constexpr uint32_t SCM_JOB_COUNTED = 1051;
constexpr uint32_t SCM_LANGMON_0205 = 1053;
constexpr uint32_t SCM_EVENT_0206 = 1058;
constexpr uint32_t SCM_EVENT_0207 = 1059;
constexpr uint32_t SCM_PORT_OFFLINE = 1060;
constexpr uint32_t SCM_JOB_STARTED = 1061;
constexpr uint32_t SCM_DIALOG_CLOSED = 1062;
constexpr uint32_t SCM_PORT_OPENED = 1063;
constexpr uint32_t SCM_DOC_PRESENT = 1070;
constexpr uint32_t SCM_EVENT_030B = 1071;
constexpr uint32_t SCM_CANCEL_REQUEST = 1073;
constexpr uint32_t SCM_MONITOR_STATE = 1077;
constexpr uint32_t SCM_LANGMON_PORT = 1078;

// Where the messages go: the monitor's window in the library, a recorder
// in tests. Pointers in wparam or lparam are valid only during the call,
// and the receiver may call the analysis again before it returns.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual intptr_t Send(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};

}  // namespace trsm::statcore
