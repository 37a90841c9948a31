// One panel per bundle in the Qt program: the bundle's claim, the request that
// a later start sends to the running panel, and the running panel's listener.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "platform/Platform.h"

class QLocalServer;

namespace tv::ui {

class PanelInstance : public QObject {
    Q_OBJECT
public:
    // Claims the bundle; when another panel of it runs, asks that one to come
    // to the front.
    explicit PanelInstance(const std::string& bundleFolder);

    // Another panel of this bundle runs: this start should end.
    bool AlreadyRunning() const { return claim_ == platform::InstanceClaim::AlreadyRunning; }

    // Calls onActivate whenever a later start of this bundle's panel asks.
    void Listen(std::function<void()> onActivate);

private:
    void AskRunningPanel();

    std::string bundleFolder_;
    QString serverName_;
    platform::InstanceClaim claim_;
    QLocalServer* server_ = nullptr;
};

}  // namespace tv::ui
