// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tray icon as a StatusNotifierItem on the session bus, for the desktops whose panels host
// those (a StatusNotifierWatcher runs): registered whenever a watcher appears, also after the
// program started, and told the point where the host wants the context menu.

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace velkaro::ui {

struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb; // 32-bit ARGB, each pixel in network byte order
};
using SniPixmaps = QList<SniPixmap>;
struct SniToolTip {
    QString iconName;
    SniPixmaps icon;
    QString title;
    QString text;
};

} // namespace velkaro::ui

Q_DECLARE_METATYPE(velkaro::ui::SniPixmap)
Q_DECLARE_METATYPE(velkaro::ui::SniToolTip)

namespace velkaro::ui {

class StatusNotifierItem : public QObject {
    Q_OBJECT
  public:
    struct Handlers {
        std::function<void(int x, int y)> activate;    // a click
        std::function<void(int x, int y)> contextMenu; // the context click, with the host's point
        std::function<void(int x, int y)> secondary;   // a middle click
    };
    StatusNotifierItem(const QIcon& icon, QString title, QString toolTip, Handlers handlers);
    ~StatusNotifierItem() override;

    // Puts the item on the bus and registers it with the watcher; false when there is none.
    bool registerItem();
    void unregisterItem();
    bool isRegistered() const { return registered_; }
    void setToolTip(const QString& text);

    // What the host reads.
    QString title() const { return title_; }
    SniPixmaps iconPixmaps() const { return pixmaps_; }
    SniToolTip toolTip() const;
    // What the host calls.
    void activate(int x, int y);
    void contextMenu(int x, int y);
    void secondaryActivate(int x, int y);

  signals:
    void NewToolTip();

  private:
    QString service_;
    QString title_;
    QString toolTip_;
    SniPixmaps pixmaps_;
    Handlers handlers_;
    bool registered_ = false;
};

// org.kde.StatusNotifierItem, as the item's D-Bus face.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(velkaro::ui::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ iconName)
    Q_PROPERTY(QString AttentionIconName READ iconName)
    Q_PROPERTY(velkaro::ui::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

  public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);
    QString category() const { return QStringLiteral("Hardware"); }
    QString id() const { return QStringLiteral("velkaro"); }
    QString title() const { return item_->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconName() const { return {}; }
    SniPixmaps iconPixmap() const { return item_->iconPixmaps(); }
    SniToolTip toolTip() const { return item_->toolTip(); }
    bool itemIsMenu() const { return false; }
    // The program opens its own menu on ContextMenu.
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }

  public slots:
    void Activate(int x, int y) { item_->activate(x, y); }
    void ContextMenu(int x, int y) { item_->contextMenu(x, y); }
    void SecondaryActivate(int x, int y) { item_->secondaryActivate(x, y); }
    void Scroll(int, const QString&) {}

  signals:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

  private:
    StatusNotifierItem* item_;
};

} // namespace velkaro::ui
