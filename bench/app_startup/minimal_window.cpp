// The smallest Qt Widgets window, as a yardstick for the editor's start-up time and memory.
#include <QApplication>
#include <QPushButton>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QPushButton button(QStringLiteral("Изход"));
    button.setWindowTitle(QStringLiteral("Minimal Qt Window"));
    button.resize(588, 595);
    QObject::connect(&button, &QPushButton::clicked, &app, &QApplication::quit);
    button.show();
    return app.exec();
}
