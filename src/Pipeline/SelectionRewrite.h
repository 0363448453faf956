#pragma once

#include "Assistant/RewriteStyle.h"
#include "Assistant/TransformService.h"
#include "Logging/Logger.h"
#include "Paste/Pasting.h"
#include "Pipeline/AbortableJob.h"
#include "Pipeline/PipelineCollaborators.h"
#include "Pipeline/PipelineStopwatch.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvik {

// The selection rewrite and the transforms: the selection copied, rewritten by the
// provider, pasted over, kept in the history, and the user told. The pipeline holds
// its interlock around `run`.
class SelectionRewrite : public AbortableJob {
public:
    // One rewrite: `label` names it in the log, `provider` rewrites the text.
    struct Request {
        QString label;
        Pasting::RewriteProvider provider;
    };

    explicit SelectionRewrite(const PipelineCollaborators& collaborators);

    // The transforms catalogue `transform` looks ids up in; held weakly.
    void setTransforms(TransformService* transforms) { m_transforms = transforms; }
    Request inStyle(RewriteStyle style) const;
    // The rewrite of the transform with this id; none (and the user told) when there is none.
    std::optional<Request> transform(QUuid id);
    // Marks the transaction on `sw`.
    QCoro::Task<> run(PipelineStopwatch& sw, Request request);

private:
    using TransactionResult = SelectionRewriteTransactionResult;
    // The transaction ended without a rewrite: the user is told why. False when it completed.
    bool endedWithoutRewrite(const QString& label, const TransactionResult& result);
    QCoro::Task<> keep(QString label, TransactionResult result);
    void handleRewriteError(const RewriteError& error);

    const Logger m_log { LogCategory::pipeline };
    const PipelineCollaborators& m_c;
    QPointer<TransformService> m_transforms;
};

} // namespace quorvik
