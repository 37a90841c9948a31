/*
 * Picks, for a ServiceId, the matching field of ctx.ApacheConfig or ctx.MysqlConfig, so callers
 * need not branch on the server themselves. Most accessors return references into the Context, so
 * a write through them changes the shared record directly. RecordStatus stores the word that
 * StatusWord gives, and RunsForThisBundle later reads that word together with the owner.
 */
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
        // Leaves the switch, so a value outside the enum also ends up as "unknown".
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

void RecordStatus(Context& ctx, ServiceId id, ServiceState state) {
    RecordedStatus(ctx, id) = StatusWord(state);
    if (state == ServiceState::Missing) {
        // ThisBundle does not make RunsForThisBundle true here, because the status just recorded
        // is "failed". The other states leave owner and folder as last looked up.
        OwnerOf(ctx, id) = RegistrationOwner::ThisBundle;
        OtherBundleOf(ctx, id).clear();
    }
}

RegistrationOwner& OwnerOf(Context& ctx, ServiceId id) {
    return id == ServiceId::Apache ? ctx.ApacheConfig.Owner : ctx.MysqlConfig.Owner;
}

RegistrationOwner OwnerOf(const Context& ctx, ServiceId id) {
    return id == ServiceId::Apache ? ctx.ApacheConfig.Owner : ctx.MysqlConfig.Owner;
}

int& ServicePort(Context& ctx, ServiceId id) {
    return id == ServiceId::Apache ? ctx.ApacheConfig.Port : ctx.MysqlConfig.Port;
}

std::string& OtherBundleOf(Context& ctx, ServiceId id) {
    return id == ServiceId::Apache ? ctx.ApacheConfig.OtherBundle : ctx.MysqlConfig.OtherBundle;
}

const std::string& OtherBundleOf(const Context& ctx, ServiceId id) {
    return id == ServiceId::Apache ? ctx.ApacheConfig.OtherBundle : ctx.MysqlConfig.OtherBundle;
}

std::vector<LogFileMark>& LogMarksOf(Context& ctx, ServiceId id) {
    return id == ServiceId::Apache ? ctx.ApacheConfig.LogMarks : ctx.MysqlConfig.LogMarks;
}

bool RunsForThisBundle(const Context& ctx, ServiceId id) {
    const std::string& status = id == ServiceId::Apache ? ctx.ApacheConfig.Status : ctx.MysqlConfig.Status;
    // Must equal StatusWord's text for Running exactly; changing the word there alone would make
    // this false for a running server.
    return status == "running" && OwnerOf(ctx, id) == RegistrationOwner::ThisBundle;
}

}  // namespace tv
