#pragma once

#include "platform/ui/apperror.h"

namespace pi {

// A statement the database refused; the message is the database's own text.
class DbError : public AppError {
 public:
  using AppError::AppError;
};

}  // namespace pi
