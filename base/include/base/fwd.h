/*
 * A header that only names these types through pointers or references can include this alone;
 * creating an object or calling its members still needs the full definition.
 */
#pragma once

// Forward declarations of base's public types.
namespace base {

class Envelope;
class Executor;
class InlineExecutor;
class QueueExecutor;
class Log;
class LogCapture;
class ScopedLogSink;
struct LogLine;
class TextCipher;
class TimeZone;
class ScopedTimeZone;
struct Culture;
class ScopedCulture;
class WallClock;
class SystemWallClock;
class ManualWallClock;
class ScopedWallClock;
class MonotonicClock;
class SteadyMonotonicClock;
class ManualMonotonicClock;
struct DateTimeFields;
struct EnvelopeContent;

}  // namespace base
