/*
 * Makes a run's unique id from a random Qt UUID without braces, and its UTC start time as ISO 8601
 * text.
 */
#include "station/run_record.h"

#include <QDateTime>
#include <QUuid>

std::string new_run_uid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

std::string utc_now_iso() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString(); }
