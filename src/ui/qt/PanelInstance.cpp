#include "ui/qt/PanelInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace tv::ui {

PanelInstance::PanelInstance(const std::string& bundleFolder)
    : bundleFolder_(bundleFolder),
      serverName_(QStringLiteral("tvpanel-") + QString::fromStdString(platform::BundleInstanceKey(bundleFolder))),
      claim_(platform::ClaimBundleInstance(bundleFolder)) {
    if (AlreadyRunning()) AskRunningPanel();
}

void PanelInstance::AskRunningPanel() {
    // A native window found by its class comes forward directly; otherwise
    // the running panel's listener is asked.
    if (platform::ActivateRunningInstance(bundleFolder_)) return;
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(2000)) return;
    socket.write("show\n");
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
}

void PanelInstance::Listen(std::function<void()> onActivate) {
    if (claim_ != platform::InstanceClaim::First) return;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // This process holds the bundle's claim, so a name left behind belongs to
    // a panel that has ended.
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) return;
    connect(server_, &QLocalServer::newConnection, this, [this, onActivate] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            onActivate();
        }
    });
}

}  // namespace tv::ui
