// The floor tray_idle measures the application's start against: a program that shows a Qt tray icon and does
// nothing else, linked with QtWidgets alone. Its icon carries the application's name, so that it is found the
// same way.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Twinkell"));
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkMagenta);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    return application.exec();
}
