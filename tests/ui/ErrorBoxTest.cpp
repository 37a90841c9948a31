// The one place that shows errors: an error that a handler lets through
// reaches the error box through the application object, and the program
// goes on.
#include <stdexcept>

#include <QtTest>

#include "UiBundle.h"
#include "ui/qt/ErrorBox.h"
#include "ui/qt/TvApplication.h"

using namespace tv::test;
using namespace tv::ui;

namespace {

// Throws for QEvent::User alone, so a test picks the moment of the error; other events take the
// usual QObject path.
class Throwing : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::runtime_error("Cannot write file \"x\": disk full");
        return QObject::event(event);
    }
};

}  // namespace

class ErrorBoxTest : public QObject {
    Q_OBJECT
public:
    // errors: the application's error box.
    explicit ErrorBoxTest(ErrorBoxCapture& errors) : errors_(errors) {}

private:
    ErrorBoxCapture& errors_;

private slots:
    void errorThatEscapesAHandlerReachesTheBox();
    void guardedReportsAndTellsTheCaller();
};

void ErrorBoxTest::errorThatEscapesAHandlerReachesTheBox() {
    ErrorBoxCapture& errors = errors_;
    errors.texts.clear();
    Throwing receiver;
    QEvent sent(QEvent::User);
    // This delivery runs inside the call, the next one from the event queue in processEvents. Each
    // adds one text, hence two equal entries below.
    QCoreApplication::sendEvent(&receiver, &sent);
    // postEvent takes ownership of its event, so this one comes from the heap.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    QCOMPARE(errors.texts, (std::vector<std::string>{"Cannot write file \"x\": disk full",
                                                     "Cannot write file \"x\": disk full"}));
}

void ErrorBoxTest::guardedReportsAndTellsTheCaller() {
    ErrorBoxCapture errors;
    QVERIFY(errors.box.Guarded([] {}));
    QVERIFY(!errors.box.Guarded([] { throw std::invalid_argument("\"\" is an invalid integer"); }));
    // An int carries no message, so the box shows "Unknown error". Three calls leave two texts,
    // because the first one throws nothing.
    QVERIFY(!errors.box.Guarded([] { throw 42; }));
    QCOMPARE(errors.texts, (std::vector<std::string>{"\"\" is an invalid integer", "Unknown error"}));
}

int main(int argc, char** argv) {
    ErrorBoxCapture errors;
    // The application and the test share one capture, so the test reads what the application
    // reported.
    TvApplication app(argc, argv, errors.box);
    ErrorBoxTest test(errors);
    return QTest::qExec(&test, argc, argv);
}

#include "ErrorBoxTest.moc"
