#pragma once

#include <QMap>
#include <QString>

// Counts the method calls libatspi sends to the bus and the programs, by member name
// ("GetState", "GetText", ...), by standing in for libdbus's three send functions and
// passing every message on to them. The benchmark executable must export its symbols
// (ENABLE_EXPORTS) so that libatspi's calls reach these first.
namespace AtSpiCallCounter {

// Starts counting from zero.
void reset();
// The calls counted since the last reset, in all and by member.
int total();
QMap<QString, int> byMember();
// "GetState 2, GetText 1" for a log line.
QString summary(const QMap<QString, int>& counts, int runs = 1);

} // namespace AtSpiCallCounter
