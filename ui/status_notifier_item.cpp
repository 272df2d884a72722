// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/status_notifier_item.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QImage>
#include <QtEndian>

#include <atomic>

namespace velkaro::ui {

// Puts a tray item on the session bus and turns its state into what a StatusNotifier host reads.
// The constructor renders the icon into raw pictures once and attaches the adaptor; registerItem
// then claims a bus name, exports the object and announces the name to the watcher, undoing its
// earlier steps when a later one fails. Calls from the host arrive through the adaptor and end in
// the handlers. The stream operators fix the wire layout, so both directions of a type must keep
// the same field order.
QDBusArgument& operator<<(QDBusArgument& a, const SniPixmap& p) {
    a.beginStructure();
    a << p.width << p.height << p.argb;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SniPixmap& p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.argb;
    a.endStructure();
    return a;
}
// Fields travel by position, here as (sa(iiay)ss) with the picture structure inside; another order
// or type would change the signature the host sees.
QDBusArgument& operator<<(QDBusArgument& a, const SniToolTip& t) {
    a.beginStructure();
    a << t.iconName << t.icon << t.title << t.text;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SniToolTip& t) {
    a.beginStructure();
    a >> t.iconName >> t.icon >> t.title >> t.text;
    a.endStructure();
    return a;
}

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
constexpr int kWatcherCallMs = 2000;
std::atomic<int> itemSerial{0};

void registerTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    (void)done;
}

SniPixmaps pixmapsOf(const QIcon& icon) {
    SniPixmaps out;
    for (int size : {16, 22, 32, 48, 64}) {
        const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        // A size the icon cannot supply is left out, so an empty icon gives an empty list.
        if (image.isNull()) continue;
        SniPixmap p;
        // The icon may return another size than the one asked for, so the image's own is sent. 22
        // by 22 pixels need 22 * 22 * 4 = 1936 bytes.
        p.width = image.width();
        p.height = image.height();
        p.argb.resize(qsizetype(p.width) * p.height * 4);
        auto* out32 = reinterpret_cast<uint32_t*>(p.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            // A pixel is one number in host order here: 0xFF102030 must leave as the bytes FF 10
            // 20 30 on any processor.
            for (int x = 0; x < image.width(); ++x)
                *out32++ = qToBigEndian(line[x]);
        }
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace

StatusNotifierItem::StatusNotifierItem(const QIcon& icon, QString title, QString toolTip, Handlers handlers)
    : title_(std::move(title)), toolTip_(std::move(toolTip)), handlers_(std::move(handlers)) {
    registerTypes();
    pixmaps_ = pixmapsOf(icon);
    // The item is the adaptor's QObject parent and deletes it.
    new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem() {
    unregisterItem();
}

bool StatusNotifierItem::registerItem() {
    if (registered_) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The name is made once and reused by later tries. In process 4321 the first item gets the
    // suffix 4321-1, and the serial keeps further items apart.
    if (service_.isEmpty())
        service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(itemSerial.fetch_add(1) + 1);
    if (!bus.registerService(service_)) return false;
    if (!bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors)) {
        bus.unregisterService(service_);
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, kWatcher,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    // The name and object are already on the bus, as the host may read them once it hears of the
    // item. This blocks the caller for up to two seconds.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kWatcherCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        bus.unregisterObject(kItemPath);
        bus.unregisterService(service_);
        return false;
    }
    registered_ = true;
    return true;
}

void StatusNotifierItem::unregisterItem() {
    if (!registered_) return;
    registered_ = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kItemPath);
    bus.unregisterService(service_);
}

void StatusNotifierItem::setToolTip(const QString& text) {
    if (text == toolTip_) return;
    toolTip_ = text;
    emit NewToolTip();
}

SniToolTip StatusNotifierItem::toolTip() const {
    return SniToolTip{QString(), pixmaps_, title_, toolTip_};
}

void StatusNotifierItem::activate(int x, int y) {
    if (handlers_.activate) handlers_.activate(x, y);
}
void StatusNotifierItem::contextMenu(int x, int y) {
    if (handlers_.contextMenu) handlers_.contextMenu(x, y);
}
void StatusNotifierItem::secondaryActivate(int x, int y) {
    if (handlers_.secondary) handlers_.secondary(x, y);
}

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), item_(item) {
    // The item's NewToolTip goes out on the bus through the adaptor's signal of the same
    // signature.
    setAutoRelaySignals(true);
}

} // namespace velkaro::ui
