// Placeholders of the foundation until it lands (log, console, formatting,
// table).
#include "core/ActivityLog.h"
#include "core/DebugConsole.h"
#include "core/Format.h"
#include "core/NameValueTable.h"
#include "core/NotBuiltYet.h"

namespace tv {

bool CaseInsensitiveLess::operator()(const std::string&, const std::string&) const { NotBuiltYet("CaseInsensitiveLess"); }
bool NameValueTable::Set(const std::string&, const std::string&) { NotBuiltYet("NameValueTable::Set"); }
const std::string* NameValueTable::Find(const std::string&) const { NotBuiltYet("NameValueTable::Find"); }
std::string FormatText(const std::string&, std::initializer_list<FormatArg>) { NotBuiltYet("FormatText"); }
void ActivityLog::AppendLogText(const std::string&) { NotBuiltYet("AppendLogText"); }
void ActivityLog::LogMessage(const std::string&) { NotBuiltYet("LogMessage"); }
void ActivityLog::LogFormat(const std::string&, std::initializer_list<FormatArg>) { NotBuiltYet("LogFormat"); }
void DebugConsole::ConsoleWrite(const std::string&, const std::string&, bool) { NotBuiltYet("ConsoleWrite"); }

}  // namespace tv
