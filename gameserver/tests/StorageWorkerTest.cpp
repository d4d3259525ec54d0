/*
 * Tests the worker that runs database jobs on its own thread, groups waiting jobs into one commit
 * and sends each job's answer to an executor. The worker tests post their jobs through
 * PostWhileBusy so that they share a batch, then drain the executors on the test's thread, and
 * compare both the order of the answers and the rows that ReadBack finds in the file. They cover a
 * job that throws, a job that leaves its transaction uncommitted, a batch that cannot commit and
 * an answer that throws. The last test uses a Database directly, without a worker.
 */
#include "storage/StorageWorker.h"
#include "ReadBack.h"

#include <base/Executor.h>
#include <base/Log.h>

#include <sf_test/TempFolder.h>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gameserver::storage {
namespace {

struct WorkerFile {
    sf_test::TempFolder dir{"sf-storage-worker"};
    std::string path = (dir / "worker.db").string();
    // Answers wait here until the test calls Drain, so the lists they are added to are touched by
    // the test's thread alone and need no lock.
    std::shared_ptr<base::QueueExecutor> back = std::make_shared<base::QueueExecutor>();

    WorkerFile() {
        // This connection closes at the end of the constructor, so the table is there before a
        // worker opens the same file.
        Database db(path);
        db.Exec("CREATE TABLE items (name TEXT PRIMARY KEY, n INTEGER NOT NULL)");
    }
};

/// Posts the jobs while the worker is held up by a first one, so they meet in one batch.
void PostWhileBusy(StorageWorker& worker, const std::function<void()>& post) {
    // The worker must be inside the blocking job before anything is posted: had it not woken
    // yet, it could take the blocker with only some of the jobs and split them over two batches.
    std::mutex gate;
    std::unique_lock hold(gate);
    std::promise<void> entered;
    std::future<void> inside = entered.get_future();
    // The job refers to locals of this function, which is sound because WaitIdle does not let the
    // function return before the job is over.
    worker.Post([&gate, &entered](Database&) {
        entered.set_value();
        std::lock_guard wait(gate);
    });
    inside.wait();
    post();
    // The gate has to open before WaitIdle, or the worker would wait for the gate and this thread
    // for the worker.
    hold.unlock();
    worker.WaitIdle();
}

TEST(StorageWorker, AFailingJobInABatchIsRolledBackAloneAndAnswersLeaveInOrder) {
    base::ScopedLogSink quiet([](const base::LogLine&) {});
    WorkerFile file;
    StorageWorker worker(file.path);
    std::vector<std::string> answers;
    auto insert = [&](std::string name, bool fail) {
        // Run takes the job, the answer to give if the job fails, the executor to answer on and
        // the function that receives the answer.
        worker.Run<std::string>(
            [name, fail](Database& db) {
                Transaction transaction(db);
                Statement(db, "INSERT INTO items (name, n) VALUES (?1, 1)").Bind(1, name).Run();
                // Written outside the job's transaction: still undone when the job fails.
                transaction.Commit();
                // Raises n from 1 to 2, so "a2" in the result shows that both the committed insert
                // and this later write were kept.
                Statement(db, "UPDATE items SET n = n + 1 WHERE name = ?1").Bind(1, name).Run();
                // Thrown after both writes of "b". Neither may remain, although the insert's own
                // transaction had already been committed, and "a" and "c" must not be affected.
                if (fail) throw StorageError("refused on purpose");
                return name;
            },
            "failed:" + name, file.back, [&answers](std::string answer) { answers.push_back(std::move(answer)); });
    };
    PostWhileBusy(worker, [&] {
        insert("a", false);
        insert("b", true);
        insert("c", false);
    });
    file.back->Drain();
    EXPECT_EQ(answers, (std::vector<std::string>{"a", "failed:b", "c"}));
    EXPECT_EQ(ReadBack(file.path, "SELECT group_concat(name || n, ',') FROM (SELECT * FROM items ORDER BY name)"),
              "a2,c2");
}

TEST(StorageWorker, AJobRefusedInsideItsTransactionKeepsTheBatchAndItsNeighbours) {
    WorkerFile file;
    StorageWorker worker(file.path);
    std::vector<int> answers;
    PostWhileBusy(worker, [&] {
        for (int i = 0; i < 10; ++i) {
            worker.Run<int>(
                [i](Database& db) {
                    Transaction transaction(db);
                    Statement(db, "INSERT INTO items (name, n) VALUES (?1, ?2)").Bind(1, std::to_string(i)).Bind(2, i).Run();
                    // Leaving without Commit makes the transaction's destructor undo the insert,
                    // while the returned value is still delivered as a normal answer. For i = 0
                    // the answer is -0, which is plain 0, so that refusal can be seen only in the
                    // missing row.
                    if (i % 3 == 0) return -i;  // a refusal: rolled back, no exception
                    transaction.Commit();
                    return i;
                },
                -100, file.back, [&answers](int answer) { answers.push_back(answer); });
        }
    });
    file.back->Drain();
    EXPECT_EQ(answers, (std::vector<int>{0, 1, 2, -3, 4, 5, -6, 7, 8, -9}));
    EXPECT_EQ(ReadBack(file.path, "SELECT group_concat(n, ',') FROM (SELECT n FROM items ORDER BY n)"), "1,2,4,5,7,8");
}

TEST(StorageWorker, ARefusedTransactionUndoesOnlyItsOwnWritesWhereverItStandsInTheJob) {
    WorkerFile file;
    StorageWorker worker(file.path);
    auto put = [](Database& db, const char* name) {
        Statement(db, "INSERT INTO items (name, n) VALUES (?1, 1)").Bind(1, name).Run();
    };
    std::vector<int> answers;
    const std::vector<std::function<void(Database&)>> jobs = {
        [&](Database& db) {  // a write before the transaction stays
            // Written before the transaction opens, so the refusal below must go back to the
            // transaction's start and not to the job's.
            put(db, "a-before");
            Transaction refused(db);
            put(db, "a-refused");
        },
        [&](Database& db) {  // refused first, then a loose write, then a second refused, then a kept one
            {
                // The inner braces end the refused transaction before "b-after" is written;
                // without them that write would be undone with it.
                Transaction refused(db);
                put(db, "b-refused");
            }
            put(db, "b-after");
            {
                Transaction refused(db);
                put(db, "b-refused-2");
            }
            Transaction kept(db);
            put(db, "b-kept");
            kept.Commit();
        },
        [&](Database& db) {  // a refused transaction inside a kept one
            // The inner refusal must take back "c-refused" alone and leave the outer transaction
            // open, so that its Commit still keeps "c-kept".
            Transaction kept(db);
            put(db, "c-kept");
            {
                Transaction refused(db);
                put(db, "c-refused");
            }
            kept.Commit();
        },
    };
    PostWhileBusy(worker, [&] {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            worker.Run<int>(
                [&jobs, i](Database& db) {
                    // The jobs are held by reference and the index by value. The list outlives the
                    // worker's use of it, because PostWhileBusy returns only when the worker is
                    // idle.
                    jobs[i](db);
                    return static_cast<int>(i);
                },
                -1, file.back, [&answers](int answer) { answers.push_back(answer); });
        }
    });
    file.back->Drain();
    EXPECT_EQ(answers, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ReadBack(file.path, "SELECT group_concat(name, ',') FROM (SELECT name FROM items ORDER BY name)"),
              "a-before,b-after,b-kept,c-kept");
}

TEST(StorageWorker, NothingIsAnsweredAsStoredWhenTheBatchCannotCommit) {
    base::ScopedLogSink quiet([](const base::LogLine&) {});
    WorkerFile file;
    {
        Database db(file.path);
        // Checked only at commit: the batch as a whole breaks it.
        db.Exec("CREATE TABLE parents (id INTEGER PRIMARY KEY)");
        // There is no parent 42, yet the insert itself succeeds because the check is deferred; the
        // commit is what fails. SQLite enforces this only on connections with foreign keys
        // switched on, so the test depends on the worker's connection having them on.
        db.Exec("CREATE TABLE children (parent INTEGER REFERENCES parents(id) DEFERRABLE INITIALLY DEFERRED)");
    }
    StorageWorker worker(file.path);
    std::vector<std::string> answers;
    PostWhileBusy(worker, [&] {
        worker.Run<std::string>(
            [](Database& db) {
                Statement(db, "INSERT INTO items (name, n) VALUES ('kept?', 1)").Run();
                return std::string("stored");
            },
            "failed", file.back, [&answers](std::string answer) { answers.push_back(std::move(answer)); });
        worker.Run<std::string>(
            [](Database& db) {
                Statement(db, "INSERT INTO children (parent) VALUES (42)").Run();
                return std::string("stored");
            },
            "failed", file.back, [&answers](std::string answer) { answers.push_back(std::move(answer)); });
    });
    file.back->Drain();
    // Both jobs returned "stored", but an answer may leave only after the commit. When that fails,
    // each job gets its failure answer, even the first one, whose own insert was fine.
    EXPECT_EQ(answers, (std::vector<std::string>{"failed", "failed"}));
    EXPECT_EQ(ReadBack(file.path, "SELECT COUNT(*) FROM items"), "0");
}

/// Counts the jobs posted to it, then queues them.
class CountingExecutor final : public base::Executor {
public:
    // Called once per delivery and not once per answer, so the count shows how many answers were
    // bundled together.
    void Post(base::Job job) override {
        ++posts;
        queue.Post(std::move(job));
    }
    int posts = 0;  // posted from the worker's thread, read after WaitIdle
    base::QueueExecutor queue;
};

TEST(StorageWorker, ABatchsAnswersForOneExecutorArriveAsOneJobInOrderEvenWhenOneThrows) {
    base::ScopedLogSink quiet([](const base::LogLine&) {});
    WorkerFile file;
    StorageWorker worker(file.path);
    auto counting = std::make_shared<CountingExecutor>();
    std::vector<int> answers;
    PostWhileBusy(worker, [&] {
        for (int i = 0; i < 10; ++i) {
            // The two pointer types have no conversion between them, so one is cast to the base
            // class to give the conditional a common type. Sending answer 7 elsewhere splits the
            // run for the counting executor in two.
            auto to = i == 7 ? std::static_pointer_cast<base::Executor>(file.back) : counting;
            worker.Run<int>([i](Database&) { return i; }, -1, to, [&answers](int answer) {
                // Answers 4 to 6 travel in the same job as this one, so an exception here must not
                // keep them from being delivered.
                if (answer == 3) throw std::runtime_error("an answer that fails");
                answers.push_back(answer);
            });
        }
    });
    // 0..6 in one job, 7 elsewhere, 8..9 in another.
    EXPECT_EQ(counting->posts, 2);
    // This queue is drained first, which is why 7 stands last in the expected list although its
    // job ran before 8 and 9.
    counting->queue.Drain();
    file.back->Drain();
    EXPECT_EQ(answers, (std::vector<int>{0, 1, 2, 4, 5, 6, 8, 9, 7}));
}

TEST(StorageWorker, AStatementUsedInsideItsOwnLoopGetsASecondCopy) {
    WorkerFile file;
    Database db(file.path);
    // The one bound value fills both columns, giving the rows 0, 1 and 2.
    for (int i = 0; i < 3; ++i) Statement(db, "INSERT INTO items (name, n) VALUES (?1, ?1)").Bind(1, i).Run();
    const std::string sql = "SELECT n FROM items WHERE n >= ?1 ORDER BY n";
    std::vector<std::string> pairs;
    for (int round = 0; round < 2; ++round) {  // the second round reuses the cached copies
        Statement outer(db, sql);
        outer.Bind(1, 0);
        while (outer.Step()) {
            // The outer statement is still in the middle of its rows with the same SQL text. If
            // both shared one prepared statement, binding and stepping the inner one would disturb
            // the outer's value and position. With separate copies, outer 0 pairs with 0, 1 and 2,
            // outer 1 with 1 and 2, and outer 2 with 2.
            Statement inner(db, sql);
            inner.Bind(1, outer.Int(0));
            while (inner.Step()) pairs.push_back(std::to_string(outer.Int(0)) + std::to_string(inner.Int(0)));
        }
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{"00", "01", "02", "11", "12", "22", "00", "01", "02", "11", "12", "22"}));
}

}  // namespace
}  // namespace gameserver::storage
