/*
 * Names the services' classes, message structs and enums without defining them, so a header that
 * passes them by reference or pointer can avoid the full headers.
 */
#pragma once

// Forward declarations of the services' public types.
namespace services {

class ProductAnalytics;
class GameAnalytics;
class CloudAnalytics;
class SessionRecorder;
class CrashReporter;
class CloudDependencies;
class PushMessaging;
class LocalNotifications;
class SocialSdk;
class Services;
class Records;
struct PushMessage;
struct LocalNotification;
struct NotificationChannel;
enum class DependencyStatus;
enum class NotificationPermission;
enum class TrackingAuthorization;

}  // namespace services
