// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of the start-up benchmark: a plain Qt Widgets window of about 200 controls, the
// size of the program's main window, with nothing behind it.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    auto* grid = new QGridLayout(&window);
    for (int i = 0; i < 40; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("Label %1").arg(i)), i % 20, (i / 20) * 5);
        grid->addWidget(new QPushButton(QStringLiteral("Button %1").arg(i)), i % 20, (i / 20) * 5 + 1);
        grid->addWidget(new QSlider(Qt::Horizontal), i % 20, (i / 20) * 5 + 2);
        grid->addWidget(new QCheckBox(QStringLiteral("Check %1").arg(i)), i % 20, (i / 20) * 5 + 3);
        grid->addWidget(i % 2 ? static_cast<QWidget*>(new QLineEdit) : new QComboBox, i % 20,
                        (i / 20) * 5 + 4);
    }
    window.resize(800, 572);
    window.show();
    return QApplication::exec();
}
