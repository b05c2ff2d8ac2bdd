#pragma once

#include <QObject>
#include <memory>
#include <utility>

#include "DictionaryReader.h"

namespace teochew {

// One press's hold on the dictionary, owned by the window like any other child: a run that
// succeeds deletes it at once, a run that fails leaves it (and whatever the reader still holds)
// with the window, which releases it when it is itself destroyed.
class DictionaryConnection : public QObject {
  Q_OBJECT

 public:
  DictionaryConnection(std::unique_ptr<DictionaryReader> reader, QObject* owner)
      : QObject(owner), reader_(std::move(reader)) {
    setObjectName(QStringLiteral("DictionaryConnection"));
  }

  DictionaryReader& Reader() { return *reader_; }

 private:
  std::unique_ptr<DictionaryReader> reader_;
};

}  // namespace teochew
