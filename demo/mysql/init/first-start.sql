-- Run once, at the database's first start (mysqld.exe passes it as the
-- server's init file right after creating the data folder): the accounts and
-- Tarvo's database. Tarvo ships with the weak password 580917, which the
-- control panel proposes to replace after the first start of the stack.
ALTER USER IF EXISTS 'root'@'localhost' IDENTIFIED BY '580917';
ALTER USER IF EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '580917';
ALTER USER IF EXISTS 'root'@'::1' IDENTIFIED BY '580917';
-- The installer's account for this machine's host name has no password.
DELETE FROM mysql.global_priv WHERE Host NOT IN ('localhost', '127.0.0.1', '::1');
FLUSH PRIVILEGES;
CREATE DATABASE IF NOT EXISTS tarvo CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS 'tarvo'@'localhost' IDENTIFIED BY '580917';
CREATE USER IF NOT EXISTS 'tarvo'@'127.0.0.1' IDENTIFIED BY '580917';
GRANT ALL PRIVILEGES ON tarvo.* TO 'tarvo'@'localhost';
GRANT ALL PRIVILEGES ON tarvo.* TO 'tarvo'@'127.0.0.1';
CREATE TABLE IF NOT EXISTS tarvo.notes (
  id INT AUTO_INCREMENT PRIMARY KEY,
  title VARCHAR(200) NOT NULL,
  created TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP
);
INSERT INTO tarvo.notes (title) VALUES ('Welcome to Tarvo'), ('This note comes from the database');
