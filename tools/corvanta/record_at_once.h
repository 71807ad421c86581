#pragma once
// Recording without a hand on the mouse, for scripts and tests of the whole program: with
// CORVANTA_RECORD_AT_ONCE set (to anything but empty or "0") and "-sf=FILE" on the command line,
// the program records into FILE as soon as the link to the attachment is up, as if the save dialog
// had accepted FILE and "Далее >>" and "Начать запись" had been pressed. It says so on stderr
// ("recording: FILE"), then "recorded: S" at every further whole second of the record's own time.
// When the search at start-up finds nothing it is made again a few times. A recording that ends by
// itself (the link lost) says "recording ended".
// The recording ends as the user would end it, or by closing the program (the close signals too).

#include <QObject>

class Application;
class DesktopProgram;
class QTimer;

class RecordAtOnce : public QObject
{
public:
    static constexpr const char *kEnvironmentVariable = "CORVANTA_RECORD_AT_ONCE";

    // Watches the program when the environment asks for it; otherwise does nothing.
    RecordAtOnce(Application &app, DesktopProgram &program);

private:
    void Tick();
    void Start();
    void Report();

    Application &app_;
    DesktopProgram &program_;
    QTimer *timer_ = nullptr;
    bool started_ = false;
    int pollsWithoutLink_ = 0;
    int searchesAgain_ = 0;
    long reportedSeconds_ = 0;
    bool endReported_ = false;
};
