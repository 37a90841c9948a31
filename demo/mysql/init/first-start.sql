-- Run at the database's first start, and again at a start that finds the
-- product's database missing (an interrupted first start): the accounts and
-- Tarvo's database with its first notes. root gets the product's password,
-- as the control panel keeps the two in step; Tarvo ships with the weak
-- 580917, which the panel proposes to replace after the first start.
ALTER USER IF EXISTS 'root'@'localhost' IDENTIFIED BY '@DB_PASSWORD@';
ALTER USER IF EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '@DB_PASSWORD@';
ALTER USER IF EXISTS 'root'@'::1' IDENTIFIED BY '@DB_PASSWORD@';
-- The installer's account for this machine's host name has no password.
DELETE FROM mysql.global_priv WHERE Host NOT IN ('localhost', '127.0.0.1', '::1');
FLUSH PRIVILEGES;
CREATE DATABASE IF NOT EXISTS @DB_NAME@ CHARACTER SET utf8mb4;
CREATE TABLE IF NOT EXISTS @DB_NAME@.notes (
  id INT AUTO_INCREMENT PRIMARY KEY,
  title VARCHAR(200) NOT NULL,
  created TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP
);
INSERT INTO @DB_NAME@.notes (title) VALUES ('Welcome to Tarvo'), ('This note comes from the database');
