#include "model/messages.h"

#include "platform/text.h"

namespace orvane {

std::string DescribeMessage(const Message& m) {
  std::string text = "WM_APP+" + std::to_string(m.code - WM_APP) + "(" + std::to_string(m.wparam) + ", " +
                     std::to_string(m.lparam) + ")";
  if (!m.text.empty()) text += " \"" + WideToUtf8(m.text) + "\"";
  return text;
}

void MessageQueue::Post(Message message) {
  // The one reader waits only on an empty queue, so only the first message
  // after it emptied needs a wake-up; waking it for every message of a scan
  // of 200,000 findings cost more than the scan.
  bool was_empty = false;
  {
    std::lock_guard lock(mutex_);
    was_empty = head_ == queue_.size();
    queue_.push_back(std::move(message));
  }
  if (was_empty) ready_.notify_one();
}

std::optional<Message> MessageQueue::Take(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_for(lock, timeout, [this] { return head_ < queue_.size(); })) return std::nullopt;
  Message message = std::move(queue_[head_++]);
  if (head_ == queue_.size()) {
    queue_.clear();
    head_ = 0;
  }
  return message;
}

std::vector<Message> MessageQueue::Taken() {
  std::vector<Message> all;
  if (head_ == 0) {
    all.swap(queue_);
  } else {
    all.assign(std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(head_)),
               std::make_move_iterator(queue_.end()));
    queue_.clear();
  }
  head_ = 0;
  return all;
}

std::vector<Message> MessageQueue::TakeAll(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_for(lock, timeout, [this] { return head_ < queue_.size(); })) return {};
  return Taken();
}

std::vector<Message> MessageQueue::Drain() {
  std::lock_guard lock(mutex_);
  return Taken();
}

}  // namespace orvane
