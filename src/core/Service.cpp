#include "core/Service.h"

namespace tv {

const char* StatusWord(ServiceState state) {
    switch (state) {
        case ServiceState::Running:
            return "running";
        case ServiceState::Stopped:
            return "stopped";
        case ServiceState::Missing:
            return "failed";
        case ServiceState::Pending:
            return "pending";
        case ServiceState::Unknown:
            break;
    }
    return "unknown";
}

const std::string& ServiceName(const Context& ctx, ServiceId id) {
    return id == ServiceId::Apache ? ctx.ApacheConfig.ServiceName : ctx.MysqlConfig.ServiceName;
}

const char* ServerName(ServiceId id) { return id == ServiceId::Apache ? "Apache" : "MySQL"; }

std::string& RecordedStatus(Context& ctx, ServiceId id) {
    return id == ServiceId::Apache ? ctx.ApacheConfig.Status : ctx.MysqlConfig.Status;
}

int& ServicePort(Context& ctx, ServiceId id) {
    return id == ServiceId::Apache ? ctx.ApacheConfig.Port : ctx.MysqlConfig.Port;
}

}  // namespace tv
